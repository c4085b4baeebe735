// The MODULE file of a module and the loading and releasing of what it names.
// Sections are read in a fixed order whatever their order in the file
// (Settings, Forms, Textures, Sounds, Streams, Models); only the first
// section of each name counts. Positions in the lists follow the file, and
// screens rely on them: textures and forms keep their place even when they
// fail, samples and streams that fail are logged and left out.
#include <tinyxml.h>  // Required for: TiXmlDocument, TiXmlElement

#include "engine/ArchiveFile.h"
#include "engine/Colour.h"
#include "app/GameModule.h"
#include "engine/Log.h"
#include "app/ModuleTable.h"
#include "gui/GUISystem.h"
#include "render/MaterialManager.h"
#include "render/Model.h"
#include "render/ParticleSystem.h"
#include "render/TextureManager.h"

namespace {

// Calls fn with the `file` attribute (null when missing) of every child
// element of the section that has the given name, in document order. A file
// name that leaves the game folder is refused (and logged) down to its last
// component, which the lookup still finds along the search paths and in the
// archives.
template <typename Fn>
void ForEachFile(const TiXmlElement* section, const char* childName, Fn fn)
{
    if (section == nullptr)
        return;
    for (const TiXmlElement* child = section->FirstChildElement(childName); child != nullptr;
         child = child->NextSiblingElement(childName)) {
        std::string file;
        fn(ReadDataPathAttribute(child, "file", file) ? file.c_str() : nullptr);
    }
}

}  // namespace

void CGameModule::LoadResources()
{
    if (m_resourceFile.empty())
        return;
    ArchiveFile file;
    TiXmlDocument document;
    if (!LoadXmlDocument(file, document, m_resourceFile.c_str())) {
        CloseArchiveFile(file);
        return;
    }
    const TiXmlElement* root = document.FirstChildElement("MODULE");
    if (root == nullptr) {
        CloseArchiveFile(file);
        return;
    }
    const TiXmlElement* settings = root->FirstChildElement("Settings");
    const TiXmlElement* models = root->FirstChildElement("Models");
    const TiXmlElement* textures = root->FirstChildElement("Textures");
    const TiXmlElement* forms = root->FirstChildElement("Forms");
    const TiXmlElement* sounds = root->FirstChildElement("Sounds");
    const TiXmlElement* streams = root->FirstChildElement("Streams");
    // Songs sections are allowed and carry nothing for the module.

    if (settings != nullptr) {
        if (const char* colour = settings->Attribute("color"))
            m_colour = ParseColour(colour);
    }

    ForEachFile(forms, "Form", [this](const char* name) {
        // A form without a file goes through the GUI as well, which logs it
        // and hands back the handle that names no slot; the place is kept.
        m_forms.push_back(GUILoadForm(name));
    });

    ForEachFile(textures, "Texture", [this](const char* name) {
        ResourceHandle handle;
        // A name found nowhere gives the built-in texture; a missing file
        // attribute is treated as such a name.
        if (TextureManagerInstance != nullptr)
            TextureManagerInstance->LoadTexture(handle, name != nullptr ? name : "");
        m_textures.push_back(handle);
    });

    ForEachFile(sounds, "Sound", [this](const char* name) { AddSound(name); });
    ForEachFile(streams, "Stream", [this](const char* name) { AddStream(name); });

    ForEachFile(models, "Model", [this](const char* name) {
        if (name == nullptr)
            return;
        // Kept whatever the load gives, so positions stay as in the file.
        CModel* model = new CModel();
        model->Load(name, m_materialManager);
        m_models.push_back(model);
    });

    CloseArchiveFile(file);
}

void CGameModule::UnloadResources()
{
    if (TextureManagerInstance != nullptr) {
        for (const ResourceHandle& texture : m_textures)
            TextureManagerInstance->ReleaseTexture(texture);
    }
    m_textures.clear();

    if (CGUISystem* gui = GetGUISystem()) {
        for (ResourceHandle& form : m_forms)
            gui->UnloadForm(form);
    }
    m_forms.clear();

    for (CModel* model : m_models)
        delete model;
    m_models.clear();

    for (SoundSample& sample : m_samples)
        FreeSample(m_soundDevice, sample);
    m_samples.clear();
    m_sampleFiles.clear();

    for (SoundStream& stream : m_streams)
        CloseStream(m_soundDevice, stream);
    m_streams.clear();

    if (m_particleCapacity != 0)
        DestroyParticleSystem(m_particleSystem);
    CloseSoundDevice(m_soundDevice);
    DestroyMaterialManager(m_materialManager);
    RemoveActiveModule(this);
}

namespace {

void LogSoundFailure(const char* file)
{
    WriteLogEntry(LOG_ERROR, 2, "CGameModule failed to load sound: %s\n", file);
}

}  // namespace

int CGameModule::AddSound(const char* file)
{
    if (file == nullptr)
        return -1;
    SoundSample sample;
    if (!LoadSample(m_soundDevice, sample, file)) {
        LogSoundFailure(file);
        return -1;
    }
    // A deque: records already handed out stay where they are.
    m_samples.push_back(sample);
    m_sampleFiles.emplace_back(file);
    return static_cast<int>(m_samples.size()) - 1;
}

void CGameModule::FinishSoundLoads()
{
    for (size_t i = 0; i < m_samples.size(); ++i) {
        SoundSample& sample = m_samples[i];
        if (sample.valid && !FinishSampleLoad(m_soundDevice, sample))
            LogSoundFailure(i < m_sampleFiles.size() ? m_sampleFiles[i].c_str() : "");
    }
}

int CGameModule::AddStream(const char* file)
{
    if (file == nullptr)
        return -1;
    SoundStream stream;
    if (!CreateStream(m_soundDevice, stream, file)) {
        WriteLogEntry(LOG_ERROR, 2, "CGameModule failed to load stream: %s\n", file);
        return -1;
    }
    m_streams.push_back(stream);
    return static_cast<int>(m_streams.size()) - 1;
}

void CGameModule::PlaySound(int index, int loopMode, int volume)
{
    if (index < 0 || index >= static_cast<int>(m_samples.size()))
        return;
    PlaySample(m_soundDevice, m_samples[static_cast<size_t>(index)], loopMode, volume);
}

void CGameModule::RefreshSounds()
{
    for (SoundSample& sample : m_samples)
        RefreshSampleChannel(sample);
}

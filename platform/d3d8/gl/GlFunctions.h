// The GL entry points the GL device calls, as one table of function
// pointers, all taken from SDL_GL_GetProcAddress so that the same code runs
// on GLX and on the offscreen EGL driver. Adding a call means adding its line
// to PLINDOR_GL_FUNCTIONS.
#pragma once
// The Win32 types define APIENTRY too (include them first); GL's own comes next.
#undef APIENTRY
#include <SDL.h>         // Required for: SDL_GL_GetProcAddress
#include <SDL_opengl.h>  // Required for: GL types and constants

#define PLINDOR_GL_FUNCTIONS(X)                                                                       \
    X(void, glEnable, (GLenum))                                                                       \
    X(void, glDisable, (GLenum))                                                                      \
    X(void, glClear, (GLbitfield))                                                                    \
    X(void, glClearColor, (GLclampf, GLclampf, GLclampf, GLclampf))                                   \
    X(void, glClearDepth, (GLclampd))                                                                 \
    X(void, glClearStencil, (GLint))                                                                  \
    X(void, glColorMask, (GLboolean, GLboolean, GLboolean, GLboolean))                                \
    X(void, glDepthMask, (GLboolean))                                                                 \
    X(void, glDepthFunc, (GLenum))                                                                    \
    X(void, glDepthRange, (GLclampd, GLclampd))                                                       \
    X(void, glBlendFunc, (GLenum, GLenum))                                                            \
    X(void, glAlphaFunc, (GLenum, GLclampf))                                                          \
    X(void, glCullFace, (GLenum))                                                                     \
    X(void, glFrontFace, (GLenum))                                                                    \
    X(void, glPolygonMode, (GLenum, GLenum))                                                          \
    X(void, glScissor, (GLint, GLint, GLsizei, GLsizei))                                              \
    X(void, glViewport, (GLint, GLint, GLsizei, GLsizei))                                             \
    X(void, glMatrixMode, (GLenum))                                                                   \
    X(void, glLoadIdentity, (void))                                                                   \
    X(void, glLoadMatrixf, (const GLfloat*))                                                          \
    X(void, glMultMatrixf, (const GLfloat*))                                                          \
    X(void, glOrtho, (GLdouble, GLdouble, GLdouble, GLdouble, GLdouble, GLdouble))                    \
    X(void, glGenTextures, (GLsizei, GLuint*))                                                        \
    X(void, glDeleteTextures, (GLsizei, const GLuint*))                                               \
    X(void, glBindTexture, (GLenum, GLuint))                                                          \
    X(void, glTexImage2D, (GLenum, GLint, GLint, GLsizei, GLsizei, GLint, GLenum, GLenum, const void*)) \
    X(void, glTexParameteri, (GLenum, GLenum, GLint))                                                 \
    X(void, glTexParameterfv, (GLenum, GLenum, const GLfloat*))                                       \
    X(void, glTexEnvi, (GLenum, GLenum, GLint))                                                       \
    X(void, glTexEnvfv, (GLenum, GLenum, const GLfloat*))                                             \
    X(void, glPixelStorei, (GLenum, GLint))                                                           \
    X(void, glReadPixels, (GLint, GLint, GLsizei, GLsizei, GLenum, GLenum, void*))                    \
    X(void, glReadBuffer, (GLenum))                                                                   \
    X(void, glEnableClientState, (GLenum))                                                            \
    X(void, glDisableClientState, (GLenum))                                                           \
    X(void, glVertexPointer, (GLint, GLenum, GLsizei, const void*))                                   \
    X(void, glColorPointer, (GLint, GLenum, GLsizei, const void*))                                    \
    X(void, glTexCoordPointer, (GLint, GLenum, GLsizei, const void*))                                 \
    X(void, glDrawElements, (GLenum, GLsizei, GLenum, const void*))                                   \
    X(void, glFinish, (void))                                                                         \
    X(GLenum, glGetError, (void))                                                                     \
    X(void, glGetIntegerv, (GLenum, GLint*))                                                          \
    X(void, glBlendEquation, (GLenum))                                                                \
    X(void, glGenFramebuffers, (GLsizei, GLuint*))                                                    \
    X(void, glDeleteFramebuffers, (GLsizei, const GLuint*))                                           \
    X(void, glBindFramebuffer, (GLenum, GLuint))                                                      \
    X(GLenum, glCheckFramebufferStatus, (GLenum))                                                     \
    X(void, glFramebufferRenderbuffer, (GLenum, GLenum, GLenum, GLuint))                              \
    X(void, glGenRenderbuffers, (GLsizei, GLuint*))                                                   \
    X(void, glDeleteRenderbuffers, (GLsizei, const GLuint*))                                          \
    X(void, glBindRenderbuffer, (GLenum, GLuint))                                                     \
    X(void, glRenderbufferStorage, (GLenum, GLenum, GLsizei, GLsizei))                                \
    X(void, glBlitFramebuffer, (GLint, GLint, GLint, GLint, GLint, GLint, GLint, GLint, GLbitfield, GLenum))

struct GlFunctions {
#define PLINDOR_GL_MEMBER(ret, name, args) ret(GLAPIENTRY* name) args = nullptr;
    PLINDOR_GL_FUNCTIONS(PLINDOR_GL_MEMBER)
#undef PLINDOR_GL_MEMBER

    bool Load()
    {
        bool ok = true;
#define PLINDOR_GL_LOAD(ret, name, args)                                        \
    name = reinterpret_cast<ret(GLAPIENTRY*) args>(SDL_GL_GetProcAddress(#name)); \
    ok = ok && name != nullptr;
        PLINDOR_GL_FUNCTIONS(PLINDOR_GL_LOAD)
#undef PLINDOR_GL_LOAD
        return ok;
    }
};

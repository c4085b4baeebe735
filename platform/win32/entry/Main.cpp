// The stand-in's process entry: joins the arguments into one argument text,
// as the original platform hands it to WinMain, and returns WinMain's result
// as the exit code.
#include <string>

#include "platform/win32/Win32.h"

int WINAPI WinMain(HINSTANCE instance, HINSTANCE previous, LPSTR arguments, int showCommand);

int main(int argc, char** argv)
{
    std::string arguments;
    for (int i = 1; i < argc; ++i) {
        if (i > 1)
            arguments += ' ';
        arguments += argv[i];
    }
    // The instance handle only needs to be a distinct non-null token.
    static char instanceToken;
    HINSTANCE instance = reinterpret_cast<HINSTANCE>(&instanceToken);
    return WinMain(instance, nullptr, arguments.data(), 1);
}

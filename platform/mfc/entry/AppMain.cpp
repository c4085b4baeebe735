// The program entry of a dialog-framework program: runs its application object.
#include "platform/mfc/WinApp.h"

int main(int argc, char** argv)
{
    return AfxWinMain(argc, argv);
}

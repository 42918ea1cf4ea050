// The table of icon resources and its lookup. The pictures live as XPM text beside this file,
// so they can be edited by hand or in an image editor; the build compiles them in as data.
#include "resources/icons.h"

#include "win/win.h"

#include "resources/icons/IcoFenmaw.xpm"
#include "resources/icons/IcoNyoro0.xpm"
#include "resources/icons/IcoNyoro1.xpm"
#include "resources/icons/IcoNyoro2.xpm"
#include "resources/icons/IcoNyoro3.xpm"
#include "resources/icons/IcoNyoro4.xpm"

const IconResource IconResources[] = {
    {"IcoFenmaw", IcoFenmaw_xpm},
    {"IcoNyoro0", IcoNyoro0_xpm},
    {"IcoNyoro1", IcoNyoro1_xpm},
    {"IcoNyoro2", IcoNyoro2_xpm},
    {"IcoNyoro3", IcoNyoro3_xpm},
    {"IcoNyoro4", IcoNyoro4_xpm},
    {nullptr, nullptr},
};

const char* const* FindIconResource(const char* name)
{
    if (name == nullptr)
        return nullptr;
    for (const IconResource* icon = IconResources; icon->Name != nullptr; ++icon) {
        if (EqualsIgnoringAsciiCase(icon->Name, name))
            return icon->Xpm;
    }
    return nullptr;
}

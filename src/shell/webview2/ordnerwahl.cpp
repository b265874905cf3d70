#include "shell/webview2/ordnerwahl.hpp"

#include <objbase.h>
#include <shobjidl.h>

std::optional<std::wstring> ordner_waehlen_dialog(HWND besitzer) {
    IFileOpenDialog* dialog = nullptr;
    if (FAILED(CoCreateInstance(CLSID_FileOpenDialog, nullptr, CLSCTX_INPROC_SERVER, IID_IFileOpenDialog,
                                reinterpret_cast<void**>(&dialog))))
        return std::nullopt;
    std::optional<std::wstring> ordner;
    FILEOPENDIALOGOPTIONS optionen = 0;
    dialog->GetOptions(&optionen);
    dialog->SetOptions(optionen | FOS_PICKFOLDERS | FOS_FORCEFILESYSTEM | FOS_PATHMUSTEXIST |
                       FOS_NOCHANGEDIR);
    dialog->SetTitle(L"Quarn – Ordner");
    if (SUCCEEDED(dialog->Show(besitzer))) {
        IShellItem* wahl = nullptr;
        if (SUCCEEDED(dialog->GetResult(&wahl))) {
            PWSTR pfad = nullptr;
            if (SUCCEEDED(wahl->GetDisplayName(SIGDN_FILESYSPATH, &pfad)) && pfad) ordner = pfad;
            CoTaskMemFree(pfad);
            wahl->Release();
        }
    }
    dialog->Release();
    return ordner;
}

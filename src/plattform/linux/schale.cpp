// Handing entries to the desktop: opening with the default program, showing
// in the file manager, and the state of a file for the duplicate mode. No
// path ever passes through a shell: programs are started by GIO from a
// file:// URI, the file manager is asked over D-Bus.
#include <fcntl.h>
#include <gio/gio.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <cerrno>

#include "kern/loeschen.hpp"
#include "kern/text.hpp"
#include "plattform/linux/linux.hpp"
#include "plattform/linux/papierkorb.hpp"
#include "plattform/plattform.hpp"

namespace {

bool vorhanden(const std::string& pfad) {
    struct stat st {};
    return lstat(pfad.c_str(), &st) == 0;
}

bool uri_oeffnen(const char* uri) {
    GError* fehler = nullptr;
    const bool ok = g_app_info_launch_default_for_uri(uri, nullptr, &fehler);
    g_clear_error(&fehler);
    return ok;
}

bool bytes_oeffnen(const std::string& pfad) {
    // A removed entry is not opened: nothing may stand in for it.
    if (pfad.empty() || pfad[0] != '/' || !vorhanden(pfad)) return false;
    gchar* uri = g_filename_to_uri(pfad.c_str(), nullptr, nullptr);
    if (!uri) return false;
    const bool ok = uri_oeffnen(uri);
    g_free(uri);
    return ok;
}

// org.freedesktop.FileManager1.ShowItems; false when no file manager answers.
bool dateimanager_zeigen(const char* uri) {
    GError* fehler = nullptr;
    GDBusConnection* bus = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, &fehler);
    if (!bus) {
        g_clear_error(&fehler);
        return false;
    }
    const gchar* uris[] = {uri, nullptr};
    GVariant* antwort = g_dbus_connection_call_sync(
        bus, "org.freedesktop.FileManager1", "/org/freedesktop/FileManager1", "org.freedesktop.FileManager1",
        "ShowItems", g_variant_new("(^ass)", uris, ""), nullptr, G_DBUS_CALL_FLAGS_NONE, 5000, nullptr,
        &fehler);
    g_clear_error(&fehler);
    g_object_unref(bus);
    if (!antwort) return false;
    g_variant_unref(antwort);
    return true;
}

} // namespace

bool shell_oeffnen(std::u16string_view pfad) {
    return bytes_oeffnen(utf16_zu_bytes(pfad));
}

bool bekannten_ordner_oeffnen(std::string_view welcher) {
    std::optional<std::string> ordner;
    if (welcher == "temp")
        ordner = temp_ordner();
    else if (welcher == "downloads")
        ordner = downloads_ordner();
    // The folders come as text; the file system wants their exact bytes.
    if (ordner) return bytes_oeffnen(utf16_zu_bytes(text_zu_utf16(*ordner)));
    return false;
}

bool im_dateimanager_zeigen(std::u16string_view pfad) {
    const std::string bytes = utf16_zu_bytes(pfad);
    if (bytes.empty() || bytes[0] != '/' || !vorhanden(bytes)) return false;
    gchar* uri = g_filename_to_uri(bytes.c_str(), nullptr, nullptr);
    if (!uri) return false;
    const bool gezeigt = dateimanager_zeigen(uri);
    g_free(uri);
    return gezeigt || bytes_oeffnen(linux_elternordner(bytes));
}

bool einstellungen_oeffnen(std::string_view) {
    return false; // no Windows settings pages here
}

std::optional<Dateistand> dateistand_lesen(const Wurzelangabe& wurzel, std::u16string_view relativ) {
    // Found as the move finds an entry: from the walked root, no link on the
    // way or at the end, no mount crossed. A copy reached any other way may
    // be another file of the same size and time.
    uint64_t mnt = 0;
    std::string_view grund;
    const Griff w = wurzel_oeffnen(wurzel, mnt, grund);
    const std::string rel = utf16_zu_bytes(relativ);
    const std::size_t schnitt = rel.find_last_of('/');
    if (!w || rel.empty() || schnitt + 1 == rel.size()) return std::nullopt;
    Griff eigen;
    if (schnitt != std::string::npos) {
        eigen = darunter_oeffnen(w.fd(), rel.substr(0, schnitt));
        if (!eigen) return std::nullopt;
    }
    const std::string name = schnitt == std::string::npos ? rel : rel.substr(schnitt + 1);
    struct statx sx {};
    constexpr unsigned MASKE = STATX_TYPE | STATX_SIZE | STATX_MTIME | STATX_CTIME | STATX_INO | STATX_MNT_ID;
    if (::statx(eigen ? eigen.fd() : w.fd(), name.c_str(),
                AT_SYMLINK_NOFOLLOW | AT_NO_AUTOMOUNT | AT_STATX_DONT_SYNC, MASKE, &sx) != 0 ||
        !(sx.stx_mask & STATX_MNT_ID) || sx.stx_mnt_id != mnt)
        return std::nullopt;
    Dateistand d;
    d.groesse = sx.stx_size;
    d.zeit = filetime_aus(sx.stx_mtime.tv_sec, sx.stx_mtime.tv_nsec);
    d.aenderung = filetime_aus(sx.stx_ctime.tv_sec, sx.stx_ctime.tv_nsec);
    d.regulaer = (sx.stx_mode & S_IFMT) == S_IFREG;
    d.geraet = makedev(sx.stx_dev_major, sx.stx_dev_minor);
    d.kennung = sx.stx_ino;
    return d;
}

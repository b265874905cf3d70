// Handing entries to the desktop: opening with the default program, showing
// in the file manager, and the state of a file for the duplicate mode. No
// path ever passes through a shell: programs are started by GIO from a
// file:// URI, the file manager is asked over D-Bus.
#include <fcntl.h>
#include <gio/gio.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "kern/loeschen.hpp"
#include "kern/text.hpp"
#include "plattform/linux/linux.hpp"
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

std::string elternordner(const std::string& pfad) {
    const std::size_t s = pfad.find_last_of('/');
    return s == 0 || s == std::string::npos ? "/" : pfad.substr(0, s);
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

namespace {

// $TMPDIR when absolute, else /tmp.
std::string temp_pfad() {
    const char* t = getenv("TMPDIR");
    return t && t[0] == '/' ? t : "/tmp";
}

// The XDG download folder; none when unset, missing or the home folder.
std::optional<std::string> downloads_pfad() {
    const char* d = g_get_user_special_dir(G_USER_DIRECTORY_DOWNLOAD);
    if (!d) return std::nullopt;
    struct stat st {};
    if (stat(d, &st) != 0 || !S_ISDIR(st.st_mode)) return std::nullopt;
    struct stat heim {};
    if (stat(g_get_home_dir(), &heim) == 0 && heim.st_dev == st.st_dev && heim.st_ino == st.st_ino)
        return std::nullopt;
    return std::string(d);
}

} // namespace

bool bekannten_ordner_oeffnen(std::string_view welcher) {
    if (welcher == "temp") return bytes_oeffnen(temp_pfad());
    if (welcher == "downloads") {
        auto d = downloads_pfad();
        return d && bytes_oeffnen(*d);
    }
    return false;
}

bool im_dateimanager_zeigen(std::u16string_view pfad) {
    const std::string bytes = utf16_zu_bytes(pfad);
    if (bytes.empty() || bytes[0] != '/' || !vorhanden(bytes)) return false;
    gchar* uri = g_filename_to_uri(bytes.c_str(), nullptr, nullptr);
    if (!uri) return false;
    const bool gezeigt = dateimanager_zeigen(uri);
    g_free(uri);
    return gezeigt || bytes_oeffnen(elternordner(bytes));
}

bool einstellungen_oeffnen(std::string_view) {
    return false; // no Windows settings pages here
}

std::optional<Dateistand> dateistand_lesen(std::u16string_view pfad) {
    const std::string bytes = utf16_zu_bytes(pfad);
    // The entry itself is never followed: a link in its place is no regular
    // file. Folders above it are ones the scan walked, and the walk never
    // enters a link.
    const int fd = open(bytes.c_str(), O_PATH | O_CLOEXEC | O_NOFOLLOW);
    struct stat st {};
    const bool ok = fd >= 0 && fstat(fd, &st) == 0;
    if (fd >= 0) close(fd);
    if (!ok) return std::nullopt;
    Dateistand d;
    d.groesse = static_cast<uint64_t>(st.st_size);
    d.zeit = filetime_aus(st.st_mtim.tv_sec, static_cast<uint32_t>(st.st_mtim.tv_nsec));
    d.regulaer = S_ISREG(st.st_mode);
    d.geraet = st.st_dev;
    d.kennung = st.st_ino;
    return d;
}

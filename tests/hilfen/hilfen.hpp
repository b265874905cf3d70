#pragma once
// Shared helpers of the tests: temporary folders, running commands.
#include <functional>
#include <string>
#include <vector>

// A fresh folder below the test's own TMPDIR, removed with the object.
class TempOrdner {
  public:
    TempOrdner();
    ~TempOrdner();
    TempOrdner(const TempOrdner&) = delete;
    TempOrdner& operator=(const TempOrdner&) = delete;
    const std::string& pfad() const { return pfad_; }
    // The platform's own separator: a Windows path in the long form (\\?\)
    // takes no slashes.
#ifdef _WIN32
    std::string operator/(const std::string& name) const {
        return pfad_ + "\\" + name;
    }
#else
    std::string operator/(const std::string& name) const {
        return pfad_ + "/" + name;
    }
#endif

  private:
    std::string pfad_;
};

// Writes a file with the given content (folders on the way are created).
void datei_schreiben(const std::string& pfad, const std::string& inhalt);
void ordner_anlegen(const std::string& pfad);
// A whole file's bytes, empty when it cannot be read.
std::string datei_lesen(const std::string& pfad);
// Runs a shell command and returns its standard output; sets `status`.
std::string befehl(const std::string& kommando, int* status = nullptr);
// Quotes a path for a shell command.
std::string shell_wort(const std::string& s);

#ifndef _WIN32
// Whether an entry is there, a link itself not followed.
bool vorhanden(const std::string& pfad);
// Runs `f` in a child process and returns the text it returned, so a test can
// change what the process is (its user, its mounts) without touching its own.
std::string im_kindprozess(const std::function<std::string()>& f);
// The same as the user nobody, without supplementary groups; the text begins
// with "skip:" when the child could not become nobody.
std::string als_nobody(const std::function<std::string()>& f);
// The same in a private mount namespace whose mounts propagate nowhere; the
// text begins with "skip:" where that is not permitted.
std::string im_mount_namensraum(const std::function<std::string()>& f);

// A fresh ext4 image of `mib` MiB and an empty mount point beside it; mounted
// only inside a private mount namespace.
struct Platte {
    TempOrdner t;
    std::string bild = t / "bild.ext4";
    std::string punkt = t / "punkt";
    explicit Platte(int mib = 16);
    // Mounts the image on `punkt` by a loop device, or with `art` "tmpfs" a
    // fresh tmpfs there; "" or a text beginning "skip:" when refused.
    std::string einhaengen(const std::string& art = "ext4") const;
};
#endif

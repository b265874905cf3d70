#pragma once
// The freedesktop.org trash as GIO's g_file_trash uses it, open to the tests.
// The check, the move and the emptying all find trash folders here, so that
// the check's verdict is what the move then does.
#include <sys/types.h>

#include <optional>
#include <string>
#include <vector>

enum class Papierkorbart {
    heim,      // $XDG_DATA_HOME/Trash
    gemeinsam, // $topdir/.Trash/$uid below a sticky .Trash
    eigen,     // $topdir/.Trash-$uid
};

struct Papierkorbort {
    std::string ordner; // holds files/ and info/ (may not exist yet)
    Papierkorbart art = Papierkorbart::heim;
};

// Where g_file_trash puts the entry at `pfad` (file-system bytes, absolute):
// the home trash when the entry's device is the home folder's, else the top
// folder's shared or own trash. Nothing when that trash is missing and cannot
// be made, is not a real folder of this user, or lies on another device: the
// move would then fail, and it never copies. Creates nothing.
std::optional<Papierkorbort> papierkorb_fuer(const std::string& pfad);

// Whether the mount holding `pfad` is a fixed drive (not RAM, network,
// optical or removable).
bool auf_fester_einhaengung(const std::string& pfad);

// Every trash folder of this user that exists now and is a real folder owned
// by the user: the home trash and, on every mount, .Trash/$uid below a sticky
// real .Trash and .Trash-$uid.
std::vector<std::string> papierkorb_ordner();

// Removes everything below files/ and info/ of one trash folder (and its
// size cache), relative to folder handles: no link is followed and no other
// device entered. True when nothing was left.
bool papierkorb_ordner_leeren(const std::string& ordner);

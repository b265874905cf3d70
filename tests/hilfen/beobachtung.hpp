#pragma once
// Marks the stretch in which a test runs the program's removal code, so that
// the strace check of the removal tests looks at exactly those calls and not
// at the tests' own clean-up of their temporary folders.
#include <unistd.h>

struct Beobachtet {
    Beobachtet() { (void)::access("/.quarn-strace/anfang", F_OK); }
    ~Beobachtet() { (void)::access("/.quarn-strace/ende", F_OK); }
    Beobachtet(const Beobachtet&) = delete;
    Beobachtet& operator=(const Beobachtet&) = delete;
};

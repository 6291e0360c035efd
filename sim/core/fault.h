// A fault the simulated device can be given, declared once as a constant in the header of
// the model that owns what it breaks: its state key, what it does (the key's help and the
// fault list, and more of it for docs/device-state.md), the part it acts in and the values
// its key takes. The model registers the key from it and records at the site where the
// fault acts that it took effect, so the name is written once.
#pragma once

#include "core/registry.h"

namespace sim {

struct Fault {
    const char *key;             // "fault.…"
    const char *doc;             // what it does, one line (the key's help, the fault list)
    const char *where;           // the part it acts in
    const char *more = "";       // what the docs' fault table says after the line
    const char *values = "0, 1"; // what the key takes, for the docs' fault table

    // Records that the fault took effect (the fault sweep asks); `happened` comes back so
    // that the call can stand in the condition that decides.
    bool fires(bool happened = true) const {
        if (happened) NoteFaultFired(key);
        return happened;
    }
};

// An on/off fault ("1" or "0") on a model's field, with the fault's line as its help.
inline void AddFaultFlag(Registry &r, const Fault &f, bool *field, KeyOptions opt = {}) {
    AddFlagKey(r, f.key, field, f.doc, std::move(opt));
}

} // namespace sim

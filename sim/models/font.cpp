// Choice of bitmap face by font type and attribute.
#include "models/font.h"

#include <cstring>

namespace sim {

static const BitmapFont &Named(const char *name) {
    for (int i = 0; i < kBuiltinFontCount; ++i)
        if (std::strcmp(kBuiltinFonts[i]->name, name) == 0) return *kBuiltinFonts[i];
    // An unknown name falls back to the first face, so at least one must be built in.
    return *kBuiltinFonts[0];
}

TextStyle FontFor(int fontType, uint16_t attr) {
    bool small = fontType == 17;
    // Choice is tested before failure, so an attribute with both, such as 0x3, gets the large
    // face.
    if (attr & kAttrChoice) return {&Named(small ? "Large17" : "Large16"), false};
    if (attr & kAttrFailure) {
        if (small) return {&Named("Regular17"), true};
        return {&Named("Bold16"), false};
    }
    return {&Named(small ? "Regular17" : "Regular16"), false};
}

} // namespace sim

// The builtin families of graphics; host/builtin_families.h gathers every folder's.
#pragma once

namespace qelm {

void InstallGraphicsBuiltins();  // planes, colours, pages, images, blits
void InstallTextBuiltins();      // fonts and text
void InstallCopyBuiltins();      // gcopy and gfill
void InstallSpriteBuiltins();    // sprites, hit records, dirty rectangles

}  // namespace qelm

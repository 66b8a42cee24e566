// Shared set-up of the text tests: a run's graphics and fonts, descriptors
// in script memory and Shift-JIS strings.
#pragma once

#include "vm/builtins.h"

#include <cstring>
#include <string>

#include "graphics/fonts.h"
#include "platform/text_encoding.h"
#include "support/graphics_fixture.h"

namespace qelm::test {

class TextTest : public GraphicsTest {
 protected:
  void SetUp() override {
    GraphicsTest::SetUp();
    InitFonts();
    SetCurrentContext(0);  // builtins called directly run for no script thread
    UseFont(-1, 0);
  }
  void TearDown() override {
    FreeFonts();
    GraphicsTest::TearDown();
  }
  // Describes slot `slot` through font_set; the face name is UTF-8.
  void Describe(int32_t slot, const char* face_utf8, int32_t height, int32_t escapement = 0,
                int32_t flags = 0) {
    FontDesc d{};
    const std::string face = Utf8ToSjis(face_utf8);
    std::strncpy(d.face, face.c_str(), sizeof d.face - 1);
    d.height = height;
    d.escapement = escapement;
    d.flags = flags;
    ASSERT_EQ(Call("font_set", {static_cast<uint32_t>(slot), Put(&d, sizeof d)}), 1u);
  }
  // A Shift-JIS copy of a UTF-8 text in script memory.
  ScriptAddr Sjis(const char* utf8) { return PutString(Utf8ToSjis(utf8)); }
};

}  // namespace qelm::test

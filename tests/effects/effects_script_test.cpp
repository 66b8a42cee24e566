// A title's script draws with the primitives, filters and a grid effect and
// reads the pixels back.
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "support/title_run.h"

namespace qelm {
namespace {

// Plane 1 is the source and plane 2 the target of the grid effect. The rotate after ef_free must
// return 0, which shows that the effect is gone.
TEST(EffectsScriptTest, ScriptDrawsFiltersAndMapsThroughAGrid) {
  test::TitleRun run;
  run.WriteProgram(R"(#include "qelm.h"
int pts[6] = {0, 0, 8, 0, 0, 8};
int main()
{
	int e, r;
	galloc(1, 16, 16, 24);
	galloc(2, 16, 16, 24);
	r = gline(1, -4, 3, 15, 3, 0xFF0000);
	log_out("line %d %x", r, getpixel(1, 10, 3));
	r = gpoly(1, pts, 3, 0x00FF00);
	log_out("poly %d %x", r, getpixel(1, 1, 1));
	r = monotone(1, 0, 0, 0xFFFFFF);
	log_out("mono %d %x", r, getpixel(1, 10, 3));
	e = ef_init(0, 2, 0, 1, 0);
	log_out("init %d", e != 0);
	r = ef_rotate(0, 3, 3, 0x10000, 0);
	log_out("frame %d %x", r, getpixel(2, 10, 3));
	r = ef_free(0);
	log_out("free %d %d", r, ef_rotate(0, 3, 3, 0x10000, 0));
	r = blur(2, 0, 0, 1, 0, 0);
	log_out("blur %d", r);
	r = scroll(2, 0, 1, 0);
	log_out("scroll %d %x", r, getpixel(2, 10, 3));
	exit();
	return 0;
}
)");
  ASSERT_TRUE(run.Start());
  EXPECT_TRUE(run.RunFor(20000));
  for (const auto& e : run.Errors()) ADD_FAILURE() << e.text;
  // Red 0xFF0000 has luminance 255 * 19595 >> 16 = 76, hence 4c4c4c. Pixel (10, 3) lies on a long
  // run of the line, so a scroll by one column brings in an equal pixel. %x drops leading zeros,
  // so green reads ff00.
  EXPECT_EQ(run.Log(), (std::vector<std::string>{"line 1 ff0000", "poly 1 ff00", "mono 1 4c4c4c", "init 1",
                                                 "frame 1 4c4c4c", "free 1 0", "blur 1", "scroll 1 4c4c4c"}));
}

}  // namespace
}  // namespace qelm

// A script drives sprites and hit records through their records: it creates
// them, writes their fields at the record offsets, draws, and reads what the
// draw computed.
#include <gtest/gtest.h>

#include <filesystem>

#include "graphics/plane_table.h"
#include "support/script_host.h"
#include "support/sprite_fixture.h"
#include "support/temp_dir.h"

namespace qelm {
namespace {

constexpr const char* kProgram = R"(#include "qelm.h"

struct SPRITE {
	char type, layer; short flags;
	char mirror_x, mirror_y, fraction, reserved;
	int priority, plane, x, y, anchor_x, anchor_y, scale_x, scale_y, acc_x, acc_y;
	short angle, acc_angle;
	int src[4];
	int blend[3];
	int box[4];
	int dest[4];
	int parent, family, prev, next, hits, pieces, tail;
};

int main()
{
	struct SPRITE *s, *c;
	int r[4];
	int h;
	galloc(1, 8, 8, 24);
	s = (struct SPRITE *)sp_set(0, 2, 10, 10, 1, 0, 0);
	c = (struct SPRITE *)sp_set(0, 2, 20, 0, 1, 0, 0);
	sp_link(s, c);
	log_out("%d %d", c->parent == (int)s, s->family == (int)c);
	s->scale_x = 0x20000;
	s->flags = s->flags | 1;
	sp_draw(-1, r);
	log_out("%d %d %d %d", r[0], r[1], r[2], r[3]);
	log_out("%d %d %d", c->box[0], c->box[2], c->acc_x);
	h = hit_set(3, 8, c, 0, 77);
	log_out("%d", hit_point(c->x + s->x, 12, 8) == h);
	log_out("%d", sp_set(32, 2, 0, 0, 1, 0, 0) == sp_set(0, 2, 0, 0, 1024, 0, 0));
	return 0;
}
)";

class SpriteScriptTest : public test::SpriteTest {};

TEST_F(SpriteScriptTest, AScriptDrivesSpritesThroughTheirRecords) {
  test::InstallScriptHost();
  test::TempDir dir;
  dir.Write("sprites.c", kProgram);
  std::filesystem::copy_file(std::filesystem::path(QELM_SOURCE_DIR) / "include" / "qelm.h", dir.path() / "qelm.h");
  test::ScriptResult result = test::CompileAndRun(test::TitlePath(dir.path().string(), "sprites.c"));
  ASSERT_TRUE(result.compiled) << (result.errors.empty() ? "" : result.errors[0]);
  // The parent doubles its width (box 10..26); the child sits 20 x 2 to its
  // right, twice as wide too (box 50..66); the changed area holds both
  // within the 64 x 48 page. The hit record moves by the positions only.
  EXPECT_EQ(result.lines, (std::vector<std::string>{"1 1", "10 10 64 18", "50 66 131072", "1", "1"}))
      << testing::PrintToString(result.lines);
}

}  // namespace
}  // namespace qelm

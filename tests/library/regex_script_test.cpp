// A title's script compiles an expression, reads the match array through its
// pointers and frees both.
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "support/title_run.h"

namespace qelm {
namespace {

// Runs a small script to its exit and compares its log with the expected match offsets. The script
// subtracts the text's address from each pointer, so the log does not depend on where memory was
// allocated.
TEST(RegexScriptTest, ScriptReadsTheMatchArray) {
  test::TitleRun run;
  run.WriteProgram(R"(#include "qelm.h"
int main()
{
	int re, n, i, t;
	int *m;
	char *text;
	text = "name = value;";
	t = (int)text;
	re = nfa_compile("(\\w+) *= *(\\w+)(x)?");
	n = rex_match(re, text, &m, 0);
	log_out("entries %d", n);
	for (i = 0; i < n; i++)
		log_out("%d %d", m[i * 2] ? m[i * 2] - t : -1, m[i * 2 + 1] ? m[i * 2 + 1] - t : -1);
	log_out("free %d", rex_free(m));
	log_out("free again %d", rex_free(m));
	n = rex_match(re, "no match here", &m, 0);
	log_out("none %d %d", n, m);
	log_out("free %d", nfa_free(re));
	exit();
	return 0;
}
)");
  ASSERT_TRUE(run.Start());
  EXPECT_TRUE(run.RunFor(5000));
  for (const auto& e : run.Errors()) ADD_FAILURE() << e.text;
  // Entry 0 is the whole match, followed by three groups. The optional third was tried at 12 and
  // failed, leaving its start recorded and its end 0, logged as -1. A failed match sets both the
  // count and the pointer to 0.
  EXPECT_EQ(run.Log(), (std::vector<std::string>{"entries 4", "0 12", "0 4", "7 12", "12 -1", "free 1",
                                                 "free again 0", "none 0 0", "free 1"}));
  EXPECT_TRUE(run.Errors().empty());
}

}  // namespace
}  // namespace qelm

/*
 * Checks what ErrorBox reports, by catching its messages in an ErrorCapture and reading them back
 * with Take. The cases cover the level threshold, the reporting switch, the length limit and the
 * conversion to Shift-JIS.
 */
#include <gtest/gtest.h>

#include "core/error_box.h"
#include "platform/text_encoding.h"
#include "support/error_capture.h"

namespace qelm {
namespace {

TEST(ErrorBoxTest, ThresholdDecidesWhatIsShown) {
  struct Case {
    unsigned threshold;
    unsigned level;
    bool shown;
  };
  // A message shows when its level is not above the threshold: level 1 passes threshold 2, level 6
  // fails threshold 5.
  const Case cases[] = {{1, 1, true}, {1, 2, false}, {2, 2, true}, {2, 1, true}, {5, 6, false}};
  for (const Case& c : cases) {
    test::ErrorCapture capture(c.threshold);
    ErrorBox(c.level, "x");
    EXPECT_EQ(capture.Take().size(), c.shown ? 1u : 0u) << c.threshold << " " << c.level;
  }
}

TEST(ErrorBoxTest, SilentWhileReportingIsOff) {
  test::ErrorCapture capture(2);
  SetErrorReporting(false);
  ErrorBox(1, "x");
  EXPECT_TRUE(capture.Take().empty());
}

TEST(ErrorBoxTest, MessagesAreShiftJisAndCutTo255Bytes) {
  test::ErrorCapture capture(1);
  const std::string name = Utf8ToSjis("ファイル%d.c");
  // The argument is already Shift-JIS and must come out byte for byte; converting it again would
  // garble it.
  ErrorBox(1, "FILE - %s", name.c_str());
  ErrorBox(1, "%s", std::string(400, 'a').c_str());
  auto errors = capture.Take();
  ASSERT_EQ(errors.size(), 2u);
  EXPECT_EQ(errors[0].sjis, "FILE - " + name);  // "%" in an argument stays as it is
  EXPECT_EQ(errors[0].text, "FILE - ファイル%d.c");
  EXPECT_EQ(errors[1].sjis, std::string(255, 'a'));
}

TEST(ErrorBoxTest, JapaneseFormatIsConvertedOnce) {
  test::ErrorCapture capture(1);
  ErrorBox(1, "不正な命令コード - #%d", 313);
  auto errors = capture.Take();
  ASSERT_EQ(errors.size(), 1u);
  EXPECT_EQ(errors[0].sjis, Utf8ToSjis("不正な命令コード - #313"));
}

}  // namespace
}  // namespace qelm

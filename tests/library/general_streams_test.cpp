/*
 * Drives the C-style file builtins, the save-data binding and the ini builtins by script name, and
 * compares what the script sees with the bytes that end up on disk. Paths, modes and buffers go
 * into script memory through a ScriptScratch, while files live in a TempWorkDir held by each
 * fixture. Open streams, the save binding and the config path outlast a single call, so each
 * fixture resets its own in TearDown, which runs before the directory member is destroyed. A save
 * is bound with sysfile first, then read or written with sysio, and the binding ends with
 * WriteBackSaveData.
 */
#include <gtest/gtest.h>

#include <sys/stat.h>

#include "core/config.h"
#include "library/general_run.h"
#include "platform/ini_file.h"
#include "support/general_calls.h"

namespace qelm::test {
namespace {

class StreamBuiltins : public GeneralBuiltinsTest {
 protected:
  void TearDown() override { CloseAllStreams(); }
  uint32_t Open(const char* path, const char* mode) { return CallBuiltin("fopen", {s_.Text(path), s_.Text(mode)}); }
  uint32_t Puts(const std::string& text, uint32_t stream) { return CallBuiltin("fputs", {s_.Text(text), stream}); }
  TempWorkDir dir_;
  ScriptScratch s_;
};

// Text mode writes LF as CR LF and reads CR LF as LF; binary mode keeps bytes.
TEST_F(StreamBuiltins, TextModeRoundTripsLineEnds) {
  const uint32_t out = Open("lines.txt", "w");
  ASSERT_NE(out, 0u);
  EXPECT_EQ(Puts("one\ntwo\n", out), 0u);
  const uint32_t raw = s_.Text("x\ny");
  // The result counts the script's three bytes, though the LF takes two in the file.
  EXPECT_EQ(CallBuiltin("fwrite", {raw, 1, 3, out}), 3u);
  EXPECT_EQ(CallBuiltin("fclose", {out}), 0u);
  EXPECT_EQ(dir_.Read("lines.txt"), "one\r\ntwo\r\nx\r\ny");

  const uint32_t in = Open("lines.txt", "rt");
  const uint32_t line = s_.Buffer(64);
  EXPECT_EQ(CallBuiltin("fgets", {line, 64, in}), line);
  EXPECT_EQ(TextAt(line), "one\n");
  // The line has four characters, but with its CR LF it fills five bytes of the file, and ftell
  // must allow for that.
  EXPECT_EQ(CallBuiltin("ftell", {in}), 5u);  // the position in the file's bytes
  const uint32_t rest = s_.Buffer(64);
  EXPECT_EQ(CallBuiltin("fread", {rest, 1, 64, in}), 7u);
  EXPECT_EQ(TextAt(rest), "two\nx\ny");
  EXPECT_EQ(CallBuiltin("fgets", {line, 64, in}), 0u);  // at the end
  CallBuiltin("fclose", {in});

  const uint32_t bin = Open("lines.txt", "rb");
  const uint32_t bytes = s_.Buffer(64);
  EXPECT_EQ(CallBuiltin("fread", {bytes, 1, 64, bin}), 14u);
  EXPECT_EQ(TextAt(bytes), "one\r\ntwo\r\nx\r\ny");
  CallBuiltin("fclose", {bin});
}

TEST_F(StreamBuiltins, CtrlZEndsATextRead) {
  // The literal is split after \x1a because a hex escape takes all hex digits that follow, and e
  // and f are such digits. The length 9 covers both parts.
  dir_.Write("z.txt", std::string("ab\r\ncd\x1a" "ef", 9));
  const uint32_t in = Open("z.txt", "r");
  const uint32_t buffer = s_.Buffer(32);
  EXPECT_EQ(CallBuiltin("fread", {buffer, 1, 32, in}), 5u);
  EXPECT_EQ(TextAt(buffer), "ab\ncd");
  EXPECT_EQ(CallBuiltin("fgets", {buffer, 32, in}), 0u);
  // 0x1A stands at offset 6, so 7 is the first byte after it. The end reached above has to be
  // dropped by the seek.
  EXPECT_EQ(CallBuiltin("fseek", {in, 7, 0}), 0u);  // a seek past it reads on
  EXPECT_EQ(CallBuiltin("fgets", {buffer, 32, in}), buffer);
  EXPECT_EQ(TextAt(buffer), "ef");
  const uint32_t bin = Open("z.txt", "rb");
  EXPECT_EQ(CallBuiltin("fread", {buffer, 1, 32, bin}), 9u);
}

TEST_F(StreamBuiltins, ItemsSeekAndTell) {
  const uint32_t f = Open("items.bin", "w+b");
  const uint32_t data = s_.Text("abcdefghij");
  EXPECT_EQ(CallBuiltin("fwrite", {data, 4, 2, f}), 2u);
  EXPECT_EQ(CallBuiltin("ftell", {f}), 8u);
  EXPECT_EQ(CallBuiltin("fseek", {f, 0, 0}), 0u);
  const uint32_t buffer = s_.Buffer(16);
  EXPECT_EQ(CallBuiltin("fread", {buffer, 3, 5, f}), 2u);  // 8 bytes hold two whole items of 3
  EXPECT_EQ(CallBuiltin("fseek", {f, static_cast<uint32_t>(-2), 2}), 0u);
  EXPECT_EQ(CallBuiltin("ftell", {f}), 6u);
  // Neither failing seek moves the position: it stays at 6, which the read and write below depend
  // on.
  EXPECT_EQ(CallBuiltin("fseek", {f, 0, 3}), static_cast<uint32_t>(-1));  // no such origin
  EXPECT_EQ(CallBuiltin("fseek", {f, static_cast<uint32_t>(-100), 0}), static_cast<uint32_t>(-1));
  // reading, then writing without a seek between
  EXPECT_EQ(CallBuiltin("fread", {buffer, 1, 1, f}), 1u);
  // The read took byte 6 ('g'), so the write must land on byte 7 and turn 'h' into 'a'. C's own
  // streams require a positioning call when output follows input, so the builtin has to see to
  // that itself.
  EXPECT_EQ(CallBuiltin("fwrite", {data, 1, 1, f}), 1u);
  CallBuiltin("fclose", {f});
  EXPECT_EQ(dir_.Read("items.bin"), "abcdefga");
}

TEST_F(StreamBuiltins, FgetsKeepsToItsSize) {
  dir_.Write("long.txt", "abcdefgh\nij");
  const uint32_t f = Open("long.txt", "rb");
  const uint32_t buffer = s_.Buffer(16);
  // A size of 4 leaves room for three bytes and the terminator; the next call goes on with the
  // rest of the same line.
  EXPECT_EQ(CallBuiltin("fgets", {buffer, 4, f}), buffer);
  EXPECT_EQ(TextAt(buffer), "abc");
  EXPECT_EQ(CallBuiltin("fgets", {buffer, 16, f}), buffer);
  EXPECT_EQ(TextAt(buffer), "defgh\n");
  EXPECT_EQ(CallBuiltin("fgets", {buffer, 16, f}), buffer);
  EXPECT_EQ(TextAt(buffer), "ij");
  EXPECT_EQ(CallBuiltin("fgets", {buffer, 0, f}), 0u);
}

// Counts and sizes that would leave the buffer's script memory do nothing.
TEST_F(StreamBuiltins, BadCountsReadAndWriteNothing) {
  dir_.Write("in.bin", "0123456789");
  const uint32_t in = Open("in.bin", "rb");
  const uint32_t out = Open("out.bin", "wb");
  const uint32_t buffer = s_.Text("keep");
  const uint32_t end = CommittedEndForCalls();
  struct Case {
    // Size times count must not be worked out in 32 bits: 0x10000 * 0x10000 is 2^32, which would
    // wrap to 0 and look like an empty request. From end - 2, four bytes would run two past the
    // committed end.
    uint32_t addr, size, count;
  } cases[] = {{buffer, 1, static_cast<uint32_t>(-1)}, {buffer, static_cast<uint32_t>(-1), 1},
               {buffer, 0x10000, 0x10000},            {buffer, 0x7FFFFFFF, 1},
               {end - 2, 1, 4},                        {0, 1, 4}};
  for (const Case& c : cases) {
    EXPECT_EQ(CallBuiltin("fread", {c.addr, c.size, c.count, in}), 0u);
    EXPECT_EQ(CallBuiltin("fwrite", {c.addr, c.size, c.count, out}), 0u);
  }
  EXPECT_EQ(TextAt(buffer), "keep");
  EXPECT_EQ(CallBuiltin("ftell", {in}), 0u);
  CallBuiltin("fclose", {out});
  EXPECT_EQ(dir_.Read("out.bin"), "");
}

TEST_F(StreamBuiltins, StaleAndInventedStreamsFail) {
  const uint32_t f = Open("a.txt", "w");
  ASSERT_NE(f, 0u);
  EXPECT_EQ(CallBuiltin("fclose", {f}), 0u);
  const uint32_t buffer = s_.Buffer(8);
  // The first value was a real stream until fclose; after that it fails like an invented one.
  // Failure is -1 for calls that return a status or position, and 0 for those that return a count
  // or an address.
  for (uint32_t bad : {f, 0u, 1u, 0xFFFFFFFFu}) {
    EXPECT_EQ(CallBuiltin("fclose", {bad}), static_cast<uint32_t>(-1));
    EXPECT_EQ(CallBuiltin("ftell", {bad}), static_cast<uint32_t>(-1));
    EXPECT_EQ(CallBuiltin("fseek", {bad, 0, 0}), static_cast<uint32_t>(-1));
    EXPECT_EQ(CallBuiltin("fread", {buffer, 1, 1, bad}), 0u);
    EXPECT_EQ(CallBuiltin("fgets", {buffer, 8, bad}), 0u);
    EXPECT_EQ(Puts("x", bad), static_cast<uint32_t>(-1));
  }
  EXPECT_EQ(Open("missing.txt", "r"), 0u);
  EXPECT_EQ(Open("a.txt", "q"), 0u);
  EXPECT_EQ(Open("a.txt", ""), 0u);
}

TEST_F(StreamBuiltins, AppendModeAndTitlePaths) {
  std::filesystem::create_directory(dir_.File("Save"));
  dir_.Write("Save/Log.txt", "a\r\n");
  // The backslash and the letter case differ from the name on disk, yet the existing file must be
  // found; otherwise append mode would make a second one beside it.
  const uint32_t f = Open("save\\LOG.TXT", "a");
  ASSERT_NE(f, 0u);
  Puts("b\n", f);
  CallBuiltin("fclose", {f});
  EXPECT_EQ(dir_.Read("Save/Log.txt"), "a\r\nb\r\n");
}

// A folder or a pipe is no file: no mode gives a stream on one, and a pipe
// with nothing at its other end does not hold the open.
TEST_F(StreamBuiltins, FoldersAndPipesDoNotOpen) {
  std::filesystem::create_directory(dir_.File("Folder"));
  ASSERT_EQ(mkfifo(dir_.File("Pipe").c_str(), 0600), 0);
  // The lower-case names go through the case-blind lookup, so "w" has to find the folder or pipe
  // and fail on it rather than make a new file called "folder".
  for (const char* name : {"folder", "pipe"})
    for (const char* mode : {"r", "rb", "rt", "r+", "w", "a"}) EXPECT_EQ(Open(name, mode), 0u) << name << " " << mode;
  EXPECT_EQ(OpenStreamCount(), 0);
}

class SaveData : public GeneralBuiltinsTest {
 protected:
  // WriteBackSaveData also drops the binding, so the next test starts with none.
  void TearDown() override { WriteBackSaveData(); }
  TempWorkDir dir_;
  ScriptScratch s_;
};

TEST_F(SaveData, FirstRunCreatesTheFileAtTheEndOfTheRun) {
  const uint32_t buffer = s_.Text("state", 8);
  // A result of 0 does not undo the binding here: the write at the end of the run relies on it.
  EXPECT_EQ(CallBuiltin("sysfile", {s_.Text("save.dat"), buffer, 8}), 0u);  // no file yet
  Mem().WriteRaw(buffer, "STATE", 5);
  WriteBackSaveData();
  EXPECT_EQ(dir_.Read("save.dat"), std::string("STATE\0\0\0", 8));
  EXPECT_EQ(CallBuiltin("sysio", {1}), 0u);  // the binding ended with the run
}

TEST_F(SaveData, BindReadAndWrite) {
  dir_.Write("save.dat", "0123456789");
  const uint32_t buffer = s_.Buffer(4);
  EXPECT_EQ(CallBuiltin("sysfile", {s_.Text("save.dat"), buffer, 4}), 1u);
  EXPECT_EQ(BytesAt(buffer, 4), (std::vector<uint8_t>{'0', '1', '2', '3'}));
  Mem().WriteRaw(buffer, "abcd", 4);
  // 1 writes the buffer out and 0 reads the file back in. The write replaces the whole file: the
  // old ten bytes become four, not "abcd456789".
  EXPECT_EQ(CallBuiltin("sysio", {1}), 1u);
  EXPECT_EQ(dir_.Read("save.dat"), "abcd");
  Mem().WriteRaw(buffer, "zzzz", 4);
  EXPECT_EQ(CallBuiltin("sysio", {0}), 1u);
  EXPECT_EQ(BytesAt(buffer, 4), (std::vector<uint8_t>{'a', 'b', 'c', 'd'}));
  EXPECT_FALSE(std::filesystem::exists(dir_.File("save.dat.tmp")));
}

TEST_F(SaveData, BadBindingsChangeNothing) {
  const uint32_t buffer = s_.Buffer(4);
  const std::string long_path(260, 'a');
  EXPECT_EQ(CallBuiltin("sysio", {1}), 0u);  // nothing bound
  EXPECT_EQ(CallBuiltin("sysfile", {0, buffer, 4}), 0u);
  EXPECT_EQ(CallBuiltin("sysfile", {s_.Text("x.dat"), 0, 4}), 0u);
  EXPECT_EQ(CallBuiltin("sysfile", {s_.Text("x.dat"), buffer, 0}), 0u);
  EXPECT_EQ(CallBuiltin("sysfile", {s_.Text(long_path), buffer, 4}), 0u);
  EXPECT_EQ(CallBuiltin("sysfile", {s_.Text("x.dat"), buffer, 0x7FFFFFFF}), 0u);
  // None of the refused calls may leave even half a binding behind, or this write would create
  // x.dat.
  EXPECT_EQ(CallBuiltin("sysio", {1}), 0u);
  EXPECT_FALSE(std::filesystem::exists(dir_.File("x.dat")));
}

// An empty path binds no file: it replaces the earlier binding, so that
// neither sysio nor the end of the run writes the old file again.
TEST_F(SaveData, EmptyPathEndsTheBinding) {
  dir_.Write("save.dat", "old");
  const uint32_t buffer = s_.Buffer(3);
  EXPECT_EQ(CallBuiltin("sysfile", {s_.Text("save.dat"), buffer, 3}), 1u);
  EXPECT_EQ(CallBuiltin("sysfile", {s_.Text(""), buffer, 3}), 0u);
  Mem().WriteRaw(buffer, "new", 3);
  EXPECT_EQ(CallBuiltin("sysio", {1}), 0u);
  EXPECT_EQ(CallBuiltin("sysio", {0}), 0u);
  WriteBackSaveData();
  EXPECT_EQ(dir_.Read("save.dat"), "old");
  EXPECT_EQ(BytesAt(buffer, 3), (std::vector<uint8_t>{'n', 'e', 'w'}));
}

// A folder in the save file's place does not open: sysfile binds it and
// gives 0, and sysio neither reads nor writes it.
TEST_F(SaveData, FolderIsNoSaveFile) {
  std::filesystem::create_directory(dir_.File("save.dat"));
  const uint32_t buffer = s_.Text("keep");
  // A missing file gives the same 0 and can be created later; here the name is taken by a folder,
  // so sysio has to fail in both directions.
  EXPECT_EQ(CallBuiltin("sysfile", {s_.Text("save.dat"), buffer, 4}), 0u);
  EXPECT_EQ(CallBuiltin("sysio", {0}), 0u);
  EXPECT_EQ(CallBuiltin("sysio", {1}), 0u);
  EXPECT_EQ(TextAt(buffer), "keep");
  EXPECT_TRUE(std::filesystem::is_directory(dir_.File("save.dat")));
}

// A write that cannot complete leaves the old save as it was.
TEST_F(SaveData, FailedWriteKeepsTheOldSave) {
  std::filesystem::create_directory(dir_.File("locked"));
  dir_.Write("locked/save.dat", "old");
  const uint32_t buffer = s_.Text("new");
  EXPECT_EQ(CallBuiltin("sysfile", {s_.Text("locked\\save.dat"), buffer, 3}), 1u);
  // The temporary file cannot be made: a directory stands in its place.
  std::filesystem::create_directory(dir_.File("locked/save.dat.tmp"));
  Mem().WriteRaw(buffer, "NEW", 3);
  EXPECT_EQ(CallBuiltin("sysio", {1}), 0u);
  EXPECT_EQ(dir_.Read("locked/save.dat"), "old");
  std::filesystem::remove(dir_.File("locked/save.dat.tmp"));
  // The failed write kept the binding, so the same call succeeds once the temporary name is free.
  EXPECT_EQ(CallBuiltin("sysio", {1}), 1u);
  EXPECT_EQ(dir_.Read("locked/save.dat"), "NEW");
}

class IniBuiltins : public GeneralBuiltinsTest {
 protected:
  void SetUp() override {
    GeneralBuiltinsTest::SetUp();
    // The object behind Paths() outlives the test, so the old path is kept and put back in
    // TearDown.
    old_config_ = Paths().config_file;
    Paths().config_file = dir_.File("qelm.cfg");
    dir_.Write("qelm.cfg", "; comment\r\n[General]\r\nWidth=800\r\nTitle=Demo\r\n\r\n[Other]\r\nx=1\r\n");
  }
  void TearDown() override { Paths().config_file = old_config_; }
  TempWorkDir dir_;
  ScriptScratch s_;
  std::string old_config_;
};

TEST_F(IniBuiltins, ReadAndWriteKeepOtherLines) {
  // Section and key match without regard to case; the last argument is the value for a missing
  // key, as the next call shows.
  EXPECT_EQ(CallBuiltin("ini_geti", {s_.Text("general"), s_.Text("WIDTH"), 5}), 800u);
  EXPECT_EQ(CallBuiltin("ini_geti", {s_.Text("General"), s_.Text("Missing"), 5}), 5u);
  EXPECT_NE(CallBuiltin("ini_seti", {s_.Text("General"), s_.Text("Width"), static_cast<uint32_t>(-3)}), 0u);
  EXPECT_NE(CallBuiltin("ini_sets", {s_.Text("Save"), s_.Text("Name"), s_.Text("\x82\xa0x")}), 0u);
  EXPECT_EQ(static_cast<int32_t>(CallBuiltin("ini_geti", {s_.Text("General"), s_.Text("Width"), 5})), -3);
  const std::string text = dir_.Read("qelm.cfg");
  EXPECT_NE(text.find("; comment\r\n[General]\r\nWidth=-3\r\nTitle=Demo\r\n"), std::string::npos) << text;
  EXPECT_NE(text.find("[Other]\r\nx=1\r\n"), std::string::npos) << text;
  const uint32_t buffer = s_.Buffer(16);
  EXPECT_EQ(CallBuiltin("ini_gets", {s_.Text("Save"), s_.Text("Name"), s_.Text("d"), buffer, 16}), 3u);
  EXPECT_EQ(TextAt(buffer), "\x82\xa0x");
}

// A value with line breaks is stored on one line (each break a space): it
// reads back as one value and adds no key or section. Names with a line break
// are refused.
TEST_F(IniBuiltins, LineBreaksNeverAddLines) {
  const std::string before = dir_.Read("qelm.cfg");
  const struct {
    const char* value;
    // CR and LF each become a space, so a CR LF leaves two.
    const char* stored;
  } cases[] = {
      {"a\r\n[General]\r\nWidth=1", "a  [General]  Width=1"},
      {"x\ny=2", "x y=2"},
      {"\r[Other]", " [Other]"},
      {"\x82\xa0\n\x82\xa0", "\x82\xa0 \x82\xa0"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(CallBuiltin("ini_sets", {s_.Text("Save"), s_.Text("Name"), s_.Text(c.value)}), 1u) << c.value;
    const uint32_t buffer = s_.Buffer(64);
    CallBuiltin("ini_gets", {s_.Text("Save"), s_.Text("Name"), s_.Text("d"), buffer, 64});
    // Reading trims leading blanks, so the expected text is the stored one without them: "
    // [Other]" reads back as "[Other]".
    EXPECT_EQ(TextAt(buffer), std::string(c.stored).substr(std::string(c.stored).find_first_not_of(' '))) << c.value;
  }
  EXPECT_EQ(CallBuiltin("ini_geti", {s_.Text("General"), s_.Text("Width"), 5}), 800u);
  EXPECT_EQ(CallBuiltin("ini_geti", {s_.Text("Save"), s_.Text("y"), 5}), 5u);
  EXPECT_EQ(CallBuiltin("ini_sets", {s_.Text("Save\r\n[General]"), s_.Text("k"), s_.Text("v")}), 0u);
  EXPECT_EQ(CallBuiltin("ini_seti", {s_.Text("Save"), s_.Text("k\nWidth"), 1}), 0u);
  const uint32_t names = s_.Buffer(64);
  CallBuiltin("ini_gets", {0, 0, s_.Text(""), names, 64});
  // Each name ends in a zero and the list in one more: 8 + 6 + 5 + 1 = 20 bytes.
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(Mem().Span(names, 20)), 20),
            std::string("General\0Other\0Save\0\0", 20));
  const std::string after = dir_.Read("qelm.cfg");
  EXPECT_EQ(after.substr(0, before.size()), before);
  // Four stores left a single Name line holding the last value, since each replaced the one
  // before.
  EXPECT_EQ(after.substr(before.size()), "\r\n[Save]\r\nName=\x82\xa0 \x82\xa0\r\n");
}

TEST_F(IniBuiltins, GetsKeepsToItsBuffer) {
  const uint32_t buffer = s_.Buffer(16);
  EXPECT_EQ(CallBuiltin("ini_gets", {s_.Text("General"), s_.Text("Title"), s_.Text(""), buffer, 3}), 2u);
  EXPECT_EQ(TextAt(buffer), "De");
  EXPECT_EQ(CallBuiltin("ini_gets", {s_.Text("General"), s_.Text("None"), s_.Text("default"), buffer, 16}), 7u);
  EXPECT_EQ(TextAt(buffer), "default");
  EXPECT_EQ(CallBuiltin("ini_gets", {s_.Text("General"), s_.Text("Title"), s_.Text(""), buffer, 0}), 0u);
  // A double-byte character that does not fit whole is left out.
  EXPECT_EQ(CallBuiltin("ini_gets", {s_.Text("General"), s_.Text("None"), s_.Text("a\x82\xa0\x82\xa2"), buffer, 5}), 3u);
  // The fallback takes five bytes, but a size of 5 leaves only four beside the terminator. The
  // fourth would be the first half of the second pair, so the text stops after three.
  EXPECT_EQ(TextAt(buffer), "a\x82\xa0");
  const uint32_t section = s_.Text("General"), key = s_.Text("Title"), fallback = s_.Text("");
  const uint32_t end = CommittedEndForCalls();
  // Two bytes are left before the end of script memory, fewer than the stated size of 16, so the
  // call is refused rather than cut short.
  EXPECT_EQ(CallBuiltin("ini_gets", {section, key, fallback, end - 2, 16}), 0u);
}

TEST_F(IniBuiltins, NullNamesListAndNullValuesDelete) {
  const uint32_t buffer = s_.Buffer(32);
  // "General" and "Other" with their zeros make 8 + 6 = 14; the zero that ends the list is not
  // counted.
  EXPECT_EQ(CallBuiltin("ini_gets", {0, 0, s_.Text("d"), buffer, 32}), 14u);
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(Mem().Span(buffer, 15)), 15), std::string("General\0Other\0\0", 15));
  // General's keys are Width and Title; with 9 bytes, 7 remain for names, which gives "Width", a
  // zero and "T".
  EXPECT_EQ(CallBuiltin("ini_gets", {s_.Text("general"), 0, s_.Text("d"), buffer, 9}), 7u);
  // Cut to size - 2 bytes and two zeros.
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(Mem().Span(buffer, 9)), 9), std::string("Width\0T\0\0", 9));
  EXPECT_EQ(CallBuiltin("ini_sets", {s_.Text("General"), s_.Text("width"), 0}), 1u);
  // A null value deletes the key, a null key the whole section; the 1 given with it is ignored.
  // The blank line before [Other] counts as General's and stays.
  EXPECT_EQ(CallBuiltin("ini_seti", {s_.Text("other"), 0, 1}), 1u);
  EXPECT_EQ(dir_.Read("qelm.cfg"), "; comment\r\n[General]\r\nTitle=Demo\r\n\r\n");
}

}  // namespace
}  // namespace qelm::test

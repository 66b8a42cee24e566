// The messages shown for socket errors, by error number.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "net/net.h"
#include "net/net_socket.h"
#include "support/error_capture.h"

namespace qelm {
namespace {

using test::ErrorCapture;

// Each round sets a socket error number, has the network layer show it, and compares the captured
// message with the expected text. ShowFor does one round with its own capture, so no message
// carries over from one code to the next. One test walks the table of known numbers and checks
// text and level; the other takes numbers beside and between the table's ranges, which share one
// fallback text.
struct Message {
  int code;
  const char* text;
};

// NetErrorBox takes no argument, so the code reaches it only as the last socket error. It must be
// set right before the call, because a socket call in between could replace it, and the capture
// must already exist when the message is shown.
std::vector<test::CapturedError> ShowFor(int code) {
  ErrorCapture errors;
  SetLastSocketError(code);
  NetErrorBox();
  return errors.Take();
}

TEST(NetErrorBoxTest, EveryKnownCodeShowsItsTextAtLevelOne) {
  const Message cases[] = {
      {10004, "WSAEINTR 中止命令により中断しました"},
      {10009, "WSAEBADF ファイル番号が違います"},
      {10013, "WSAEACCES アクセスが拒否されました"},
      {10014, "WSAEFAULT アドレスが違います"},
      {10022, "WSAEINVAL パラメータが解釈できません"},
      {10024, "WSAEMFILE ファイルのオープン数が多すぎます"},
      {10035, "WSAEWOULDBLOCK 操作がブロックされます"},
      {10036, "WSAEINPROGRESS 操作が処理中です"},
      {10037, "WSAEALREADY すでに実行中です"},
      {10038, "WSAENOTSOCK ソケット以外でソケット操作がありました"},
      {10039, "WSAEDESTADDRREQ 宛先アドレスが設定されていません"},
      {10040, "WSAEMSGSIZE メッセージが長すぎます"},
      {10041, "WSAEPROTOTYPE プロトコル種類が不正です"},
      {10042, "WSAENOPROTOOPT プロトコルが使用できません"},
      {10043, "WSAEPROTONOSUPPORT プロトコルがサポートされていません"},
      {10044, "WSAESOCKTNOSUPPORT ソケットがサポートされていません"},
      {10045, "WSAEOPNOTSUPP 操作がソケットでサポートされていません"},
      {10046, "WSAEPFNOSUPPORT プロトコルファミリがサポートされていません"},
      {10047, "WSAEAFNOSUPPORT アドレスファミリがサポートされていません"},
      {10048, "WSAEADDRINUSE アドレスがすでに使用中です"},
      {10049, "WSAEADDRNOTAVAIL 設定されたアドレスを割り当てられません"},
      {10050, "WSAENETDOWN ネットワークダウンしています"},
      {10051, "WSAENETUNREACH ネットワークが到達できません"},
      {10052, "WSAENETRESET リセットされたのでネットワーク接続が落とされました"},
      {10053, "WSAECONNABORTED 接続中断要求により中断されました"},
      {10054, "WSAECONNRESET ピア側での接続がリセットされました"},
      {10055, "WSAENOBUFS バッファがありません"},
      {10056, "WSAEISCONN ソケットはすでに接続されています"},
      {10057, "WSAENOTCONN ソケットが接続されていません"},
      {10058, "WSAESHUTDOWN ソケットがすでに解放されているため送信できません"},
      {10059, "WSAETOOMANYREFS 参照が多すぎます"},
      {10060, "WSAETIMEDOUT 接続タイムアウトが発生しました"},
      {10061, "WSAECONNREFUSED 接続が拒否されました"},
      {10062, "WSAELOOP シンボリックリンクレベルが大きすぎます"},
      {10063, "WSAENAMETOOLONG ファイル名が長すぎます"},
      {10064, "WSAEHOSTDOWN ホストがダウンしています"},
      {10065, "WSAEHOSTUNREACH ホストへの到達経路が見つかりません"},
      {10066, "WSAENOTEMPTY ディレクトリが空ではありません"},
      {10067, "WSAEPROCLIM プロセス数が多すぎます"},
      {10068, "WSAEUSERS ユーザ数が多すぎます"},
      {10069, "WSAEDQUOT ディスク割り当てを超えました"},
      {10070, "WSAESTALE NFSファイルハンドルが失効しました"},
      {10071, "WSAEREMOTE パス中の遠隔レベルが過剰です"},
      {10091, "WSASYSNOTREADY アプリケーションがWinsock.DLLでサポートできません"},
      {10092, "WSAVERNOTSUPPORTED サーバーが対応していません"},
      {10093, "WSANOTINITIALISED Winsockが初期化されていません"},
      {11001, "WSAHOST_NOT_FOUND ホストが見つかりません"},
      {11002, "WSATRY_AGAIN もう1度試せば回復するかもしれません"},
      {11003, "WSANO_RECOVERY 回復できないエラーです"},
      {11004, "WSANO_DATA 見つかりません"},
  };
  for (const Message& c : cases) {
    const std::vector<test::CapturedError> shown = ShowFor(c.code);
    // Exactly one message per code; stopping here also keeps shown[0] from being read out of an
    // empty list.
    ASSERT_EQ(shown.size(), 1u) << c.code;
    EXPECT_EQ(shown[0].level, 1u) << c.code;
    EXPECT_EQ(shown[0].text, c.text) << c.code;
  }
}

TEST(NetErrorBoxTest, OtherCodesShowTheUndefinedText) {
  // The numbers sit just outside the table's ranges, such as 10003 and 10005 around 10004, or
  // 10072 and 10090 at the ends of a gap. 10004 + 65536 is 75540, whose low 16 bits are 10004
  // again: a lookup that cut the number to 16 bits would wrongly show the WSAEINTR text.
  for (const int code : {0, -1, 1, 10000, 10003, 10005, 10072, 10090, 10094, 11000, 11005, 10004 + 65536}) {
    const std::vector<test::CapturedError> shown = ShowFor(code);
    ASSERT_EQ(shown.size(), 1u) << code;
    EXPECT_EQ(shown[0].text, "未定義エラー") << code;
  }
}

}  // namespace
}  // namespace qelm

#include "ui/key_decoder.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "ui/screen.h"

namespace tmx {
namespace {

constexpr int Up = -ScanUp, Down = -ScanDown, Left = -ScanLeft,
              Right = -ScanRight, Home = -ScanHome, End = -ScanEnd,
              PgUp = -ScanPgUp, PgDn = -ScanPgDn, Ins = -ScanIns,
              Del = -ScanDel, F1 = -ScanF1;

struct Case {
  std::string bytes;
  std::vector<int> keys;
};

// Control and non-ASCII bytes as \xNN so a failure shows what was fed.
std::string Visible(const std::string& bytes) {
  std::string out;
  for (unsigned char c : bytes) {
    if (c >= 32 && c < 127) {
      out += static_cast<char>(c);
    } else {
      char hex[8];
      std::snprintf(hex, sizeof hex, "\\x%02x", c);
      out += hex;
    }
  }
  return out;
}

std::vector<int> Drain(KeyDecoder& d) {
  std::vector<int> keys;
  int key = 0;
  while (d.Next(key)) keys.push_back(key);
  return keys;
}

const std::vector<Case> kCases = {
    {"ab Z~", {'a', 'b', ' ', 'Z', '~'}},
    // xterm/VT220 normal and application cursor mode, tmux/screen the same.
    {"\x1b[A\x1b[B\x1b[C\x1b[D", {Up, Down, Right, Left}},
    {"\x1bOA\x1bOB\x1bOC\x1bOD", {Up, Down, Right, Left}},
    {"\x1b[H\x1b[F\x1bOH\x1bOF", {Home, End, Home, End}},
    {"\x1b[1~\x1b[2~\x1b[3~\x1b[4~\x1b[5~\x1b[6~\x1b[7~\x1b[8~",
     {Home, Ins, Del, End, PgUp, PgDn, Home, End}},
    // Modifiers: xterm parameters, rxvt finals, old xterm SS3 digits.
    {"\x1b[1;5A\x1b[3;2~\x1b[1;3H\x1b[6;5~", {Up, Del, Home, PgDn}},
    {"\x1b[3$\x1b[5^\x1b[2@\x1b[a\x1bOd", {Del, PgUp, Ins, Up, Left}},
    {"\x1bO5C\x1bO2F", {Right, End}},
    // F1 as xterm, VT220/rxvt, the Linux console and with a modifier send it.
    {"\x1bOP\x1b[11~\x1b[[A\x1b[1;2P\x1bO2P", {F1, F1, F1, F1, F1}},
    // Other complete sequences are no key, and what follows is intact.
    {"\x1bOQa\x1b[15~b\x1b[[Bc\x1b[24;2~d", {'a', 'b', 'c', 'd'}},
    {"\x1b[<0;10;5Mx\x1b[M !!y\x1b[I\x1b[Oz", {'x', 'y', 'z'}},
    {"\x1b[12;40R\x1b[?1;2c\x1b[200~q", {'q'}},
    {"\x1b[1;5X\x1b[9~\x1b[E", {}},
    // Keypad in application mode.
    {"\x1bOM\x1bOp\x1bOy\x1bOk", {KeyEnter, '0', '9', '+'}},
    {"\x7f\x08", {KeyBackspace, KeyBackspace}},
    {"\r", {KeyEnter}},
    {"\n", {KeyEnter}},
    {"\r\n", {KeyEnter}},
    {"\r\r\n\n", {KeyEnter, KeyEnter, KeyEnter}},
    {"\n\r", {KeyEnter, KeyEnter}},
    {"\x01\x03\x09\x1a\x1b", {1, 3, 9, 26}},  // the ESC is still pending
    {std::string("\0a", 2), {'a'}},
    // Alt+x and a doubled Esc.
    {"\x1bx\x1b\x1b[A\x1b\x7f",
     {KeyEsc, 'x', KeyEsc, Up, KeyEsc, KeyBackspace}},
    // UTF-8 into code page 437, characters without one dropped.
    {"\xc3\xa9\xc3\xbc\xe2\x96\x91\xe2\x95\x94", {130, 129, 176, 201}},
    {"a\xe2\x82\xac"
     "b\xf0\x9f\x98\x80"
     "c",
     {'a', 'b', 'c'}},
    {"\xff\x80x\xc3y", {'x', 'y'}},
    // A control byte breaks an unfinished sequence off and counts itself.
    {"\x1b[1;\x01\x1bO\x02", {1, 2}},
};

TEST(KeyDecoder, DecodesTheTable) {
  for (const Case& c : kCases) {
    SCOPED_TRACE("input: " + Visible(c.bytes));
    KeyDecoder d;
    d.Feed(c.bytes);
    EXPECT_EQ(Drain(d), c.keys);
  }
}

// Terminals and ssh may deliver a sequence in pieces; no split may change
// the keys.
TEST(KeyDecoder, GivesTheSameKeysWhenFedByteByByte) {
  for (const Case& c : kCases) {
    SCOPED_TRACE("input: " + Visible(c.bytes));
    KeyDecoder d;
    std::vector<int> keys;
    for (char b : c.bytes) {
      d.Feed(std::string_view(&b, 1));
      for (int k : Drain(d)) keys.push_back(k);
    }
    EXPECT_EQ(keys, c.keys);
  }
}

TEST(KeyDecoder, PendingOnlyWhileASequenceIsUnfinished) {
  const std::vector<std::pair<std::string, bool>> cases = {
      {"\x1b", true},          {"\x1b[", true},    {"\x1b[1;5", true},
      {"\x1bO", true},         {"\xe2\x96", true}, {"\x1b[M!", true},
      {"\x1b[A", false},       {"\x1bx", false},   {"abc", false},
      {"\xe2\x96\x91", false},
  };
  for (const auto& [bytes, pending] : cases) {
    SCOPED_TRACE("input: " + Visible(bytes));
    KeyDecoder d;
    d.Feed(bytes);
    EXPECT_EQ(d.Pending(), pending);
  }
}

TEST(KeyDecoder, TimeoutMakesALoneEscAndDropsUnfinishedSequences) {
  const std::vector<Case> cases = {
      {"\x1b", {KeyEsc}}, {"a\x1b", {'a', KeyEsc}},
      {"\x1b[", {}},      {"\x1b[1;5", {}},
      {"\x1bO", {}},      {"\x1b[M!", {}},
      {"\xe2\x96", {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE("input: " + Visible(c.bytes));
    KeyDecoder d;
    d.Feed(c.bytes);
    d.Timeout();
    EXPECT_FALSE(d.Pending());
    std::vector<int> keys = Drain(d);
    EXPECT_EQ(keys, c.keys);
    // What comes next starts afresh: "A" is a letter, not an arrow's end.
    d.Feed("A");
    EXPECT_EQ(Drain(d), std::vector<int>{'A'});
  }
}

TEST(KeyDecoder, KeysWaitInOrderAcrossFeeds) {
  KeyDecoder d;
  d.Feed("x\x1b[");
  d.Feed("5~y");
  int key = 0;
  ASSERT_TRUE(d.Next(key));
  EXPECT_EQ(key, 'x');
  d.Feed("\x1b[B");
  EXPECT_EQ(Drain(d), (std::vector<int>{PgUp, 'y', Down}));
  EXPECT_FALSE(d.Next(key));
  EXPECT_FALSE(d.HasKey());
}

}  // namespace
}  // namespace tmx

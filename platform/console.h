// The console: the three streams of the installer and the interruption from the keyboard.
//
// Input delivers one key press per Read: a key with a character gives it in UTF-8 (Enter 13,
// Tab 9, Backspace 8, Escape 27, Ctrl+letter its control code), Left/Right/Up/Down give 2, 6, 16
// and 14, Alt puts 27 before the key's character; keys without a character give nothing and the
// read waits on. Nothing is echoed. When standard input is no console every Read fails at once
// (Windows); on POSIX a non-terminal input is read as plain bytes.
//
// Output and ErrorOutput understand ANSI cursor, erase and colour sequences (Windows: virtual-
// terminal processing) and report no failure.
#pragma once

#include "stream/stream.h"

namespace platform::console {

// Sets the console up once (stream modes, code page, the interruption handler). Idempotent.
void Init();

stream::Reader& Input();
// Standard input's bytes as they come, for the token line when standard input is a pipe or a
// file: a deployment tool hands the token that way, and the key reader would refuse it.
stream::Reader& StdinBytes();
stream::Writer& Output();
stream::Writer& ErrorOutput();

// Columns of the console that standard output writes to; 0 when standard output is no console.
int OutputWidth();
// Columns of standard output's screen buffer, where a line wraps (Windows: the buffer may be
// wider than the window); 0 when standard output is no console.
int OutputBufferWidth();
bool StdinIsConsole();

// While a PromptScope lives, a prompt reads keys: Ctrl+C is a key for it (byte 3), not an
// interruption, and on POSIX the terminal is in raw mode. Ctrl+Break always ends the process
// with status 2; Ctrl+C outside a prompt does too.
class PromptScope {
 public:
  PromptScope();
  ~PromptScope();
  PromptScope(const PromptScope&) = delete;
  PromptScope& operator=(const PromptScope&) = delete;
};

}  // namespace platform::console

// The shape of the Lua written so far, and the error when it breaks.
#include "lua_shape.h"

#include <cstdarg>
#include <cstdio>

vesk_lua_shape_state vesk_lua_shape;

void vesk_lua_shape_break(const char *what) {
  if (vesk_lua_shape.broken) return;
  vesk_lua_shape.broken = true;
  if (!vesk_lua_shape.explained)
    vesk_error(vesk_diag_followed_position(), "the Lua written here would not load: %s", what);
}

void vesk_lua_unfinished(vesk_position at, const char *format, ...) {
  char message[512];
  va_list args;
  va_start(args, format);
  vsnprintf(message, sizeof message, format, args);
  va_end(args);
  vesk_error(at, "%s; the Lua would not load", message);
  vesk_lua_shape.explained = true;
}

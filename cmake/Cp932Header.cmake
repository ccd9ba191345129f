# Run by tamsa_cp932_texts at build time (cmake -P): turns a text table already converted to CP932
# by iconv into a C++ header of string constants. INPUT is the CP932 table, OUTPUT the header,
# SOURCE the UTF-8 table it came from (named in the header), NAMESPACE the constants' namespace.
#
# Each line of the table is NAME, a tab and the text; empty lines and lines starting with '#' are
# skipped. Every byte of a text becomes a \x escape, so no CP932 trail byte can end up read as a
# backslash or a quote.
file(READ "${INPUT}" content HEX)
string(REGEX MATCHALL ".." bytes "${content}")

set(body "")
set(name "")
set(text "")
set(inName TRUE)
set(lineNumber 1)
list(APPEND bytes "0a")
foreach(byte IN LISTS bytes)
  if(byte STREQUAL "0a")
    if(NOT name STREQUAL "" AND NOT name MATCHES "^#")
      if(inName OR NOT name MATCHES "^[A-Za-z_][A-Za-z0-9_]*$")
        message(FATAL_ERROR "${SOURCE}:${lineNumber}: expected NAME<tab>text")
      endif()
      string(APPEND body "inline constexpr char ${name}[] = \"${text}\";\n")
    endif()
    set(name "")
    set(text "")
    set(inName TRUE)
    math(EXPR lineNumber "${lineNumber} + 1")
  elseif(byte STREQUAL "0d")
    # A CR before the LF is not part of the text.
  elseif(inName AND byte STREQUAL "09")
    set(inName FALSE)
  elseif(inName)
    math(EXPR code "0x${byte}")
    string(ASCII ${code} character)
    string(APPEND name "${character}")
  else()
    string(APPEND text "\\x${byte}")
  endif()
endforeach()

file(WRITE "${OUTPUT}.new" "#pragma once\n// Generated from ${SOURCE} by the build: its texts in CP932.\n\nnamespace ${NAMESPACE} {\n\n${body}\n} // namespace ${NAMESPACE}\n")
file(COPY_FILE "${OUTPUT}.new" "${OUTPUT}" ONLY_IF_DIFFERENT)
file(REMOVE "${OUTPUT}.new")

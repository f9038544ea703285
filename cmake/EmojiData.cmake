# The emoji sequences of Unicode Emoji 15.0 for the text views' emoji matcher, taken at configure time from
# emoji-test.txt of the Debian package unicode-data (every listed sequence: fully-qualified, minimally-qualified,
# unqualified and components) and written as a C++ array of code points, each sequence ended by 0.
set(KORVEL_EMOJI_TEST_FILE /usr/share/unicode/emoji/emoji-test.txt CACHE FILEPATH
    "emoji-test.txt of Unicode Emoji 15.0 (Debian package unicode-data)")
if(NOT EXISTS ${KORVEL_EMOJI_TEST_FILE})
    message(FATAL_ERROR "EmojiData: ${KORVEL_EMOJI_TEST_FILE} is missing (Debian package unicode-data)")
endif()
file(STRINGS ${KORVEL_EMOJI_TEST_FILE} _emoji_version REGEX "^# Version: ")
if(NOT _emoji_version STREQUAL "# Version: 15.0")
    message(FATAL_ERROR "EmojiData: ${KORVEL_EMOJI_TEST_FILE} is not of Unicode Emoji 15.0 (${_emoji_version})")
endif()
set(_emoji_out ${CMAKE_BINARY_DIR}/generated/widgets/emoji_sequences.inc)
if(NOT EXISTS ${_emoji_out} OR ${KORVEL_EMOJI_TEST_FILE} IS_NEWER_THAN ${_emoji_out})
    file(STRINGS ${KORVEL_EMOJI_TEST_FILE} _emoji_lines REGEX "^[0-9A-F]")
    list(TRANSFORM _emoji_lines REPLACE " *;.*$" "")
    list(TRANSFORM _emoji_lines REPLACE "([0-9A-F]+) *" "0x\\1, ")
    list(JOIN _emoji_lines "0,\n" _emoji_body)
    file(WRITE ${_emoji_out} "// Generated from ${KORVEL_EMOJI_TEST_FILE}; do not edit.\n${_emoji_body}0,\n")
endif()
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${KORVEL_EMOJI_TEST_FILE})

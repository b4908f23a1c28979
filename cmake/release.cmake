# What the package and the AppStream metadata say about releases and the
# licence, read from CHANGELOG.md and LICENSE so that each fact is written
# once. Included from the top CMakeLists.txt after project().
#
# CHANGELOG.md keeps the "Keep a Changelog" layout:
#   ## [Unreleased]           (optional, first: left out of both)
#   ## [VERSION] - YYYY-MM-DD
#   ### Added | Changed | Fixed | ...
#   - an entry, continued on lines indented by two spaces
# Its newest release must be the project's version. Releases made on the same
# day carry the time as well, "YYYY-MM-DD HH:MM" (UTC): Debian's changelog
# checks want each release dated later than the one before.
#
# Sets TIDEWELL_RELEASE_DATE (the newest release's) and
# TIDEWELL_APPSTREAM_RELEASES (AppStream <release> elements), and writes
# doc/changelog (Debian's changelog format) and doc/copyright (Debian's
# machine-readable format) in the build folder.

set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS
  ${PROJECT_SOURCE_DIR}/CHANGELOG.md ${PROJECT_SOURCE_DIR}/LICENSE)

# The file as a list of lines. CMake's lists split on ';' and do not split
# inside square brackets, so those three are stood in for until the text is
# written out.
function(tidewell_read_lines path out)
  file(READ ${path} text)
  string(REPLACE ";" "@semicolon@" text "${text}")
  string(REPLACE "[" "@lbracket@" text "${text}")
  string(REPLACE "]" "@rbracket@" text "${text}")
  string(REPLACE "\n" ";" text "${text}")
  set(${out} "${text}" PARENT_SCOPE)
endfunction()

function(tidewell_restore text out)
  string(REPLACE "@semicolon@" ";" text "${text}")
  string(REPLACE "@lbracket@" "[" text "${text}")
  string(REPLACE "@rbracket@" "]" text "${text}")
  set(${out} "${text}" PARENT_SCOPE)
endfunction()

# Fills words into lines of at most 78 characters (Debian's changelog checks
# ask for 80 at most): the first line starts with first, the others with next.
function(tidewell_wrap text first next out)
  string(REGEX REPLACE " +" ";" words "${text}")
  set(result "")
  set(line "${first}")
  set(fresh TRUE)
  foreach(word IN LISTS words)
    tidewell_restore("${line} ${word}" candidate)
    string(LENGTH "${candidate}" length)
    if(fresh)
      string(APPEND line "${word}")
      set(fresh FALSE)
    elseif(length GREATER 78)
      string(APPEND result "${line}\n")
      set(line "${next}${word}")
    else()
      string(APPEND line " ${word}")
    endif()
  endforeach()
  set(${out} "${result}${line}\n" PARENT_SCOPE)
endfunction()

# "YYYY-MM-DD[ HH:MM]" as the RFC 5322 date that Debian's changelog trailer
# wants (midnight UTC when no time is given).
function(tidewell_rfc_date when out)
  string(REGEX MATCH "^([0-9]+)-([0-9]+)-([0-9]+)( ([0-9][0-9]):([0-9][0-9]))?$" _ "${when}")
  set(time "00:00:00")
  if(CMAKE_MATCH_4)
    set(time "${CMAKE_MATCH_5}:${CMAKE_MATCH_6}:00")
  endif()
  set(day_text ${CMAKE_MATCH_3})
  math(EXPR y "${CMAKE_MATCH_1}")
  math(EXPR m "${CMAKE_MATCH_2}")
  math(EXPR d "${CMAKE_MATCH_3}")
  # Sakamoto's day of the week, 0 = Sunday.
  set(offsets 0 3 2 5 0 3 5 1 4 6 2 4)
  math(EXPR index "${m} - 1")
  list(GET offsets ${index} offset)
  set(yy ${y})
  if(m LESS 3)
    math(EXPR yy "${y} - 1")
  endif()
  math(EXPR weekday "(${yy} + ${yy} / 4 - ${yy} / 100 + ${yy} / 400 + ${offset} + ${d}) % 7")
  set(days Sun Mon Tue Wed Thu Fri Sat)
  set(months Jan Feb Mar Apr May Jun Jul Aug Sep Oct Nov Dec)
  list(GET days ${weekday} day)
  list(GET months ${index} month)
  set(${out} "${day}, ${day_text} ${month} ${y} ${time} +0000" PARENT_SCOPE)
endfunction()

function(tidewell_xml_escape text out)
  string(REPLACE "&" "&amp;" text "${text}")
  string(REPLACE "<" "&lt;" text "${text}")
  string(REPLACE ">" "&gt;" text "${text}")
  set(${out} "${text}" PARENT_SCOPE)
endfunction()

# Releases, newest first; entries numbered across the file.
tidewell_read_lines(${PROJECT_SOURCE_DIR}/CHANGELOG.md lines)
set(releases "")
set(entry_count 0)
set(release "")
set(in_entry FALSE)
foreach(line IN LISTS lines)
  if(line MATCHES "^## @lbracket@([0-9]+\\.[0-9]+\\.[0-9]+)@rbracket@ - (([0-9][0-9][0-9][0-9]-[0-9][0-9]-[0-9][0-9])( [0-9][0-9]:[0-9][0-9])?)$")
    set(release ${CMAKE_MATCH_1})
    list(APPEND releases ${release})
    set(release_${release}_when "${CMAKE_MATCH_2}")
    set(release_${release}_date ${CMAKE_MATCH_3})
    set(release_${release}_entries "")
    set(category "")
    set(in_entry FALSE)
  elseif(line MATCHES "^## @lbracket@Unreleased@rbracket@$")
    # Changes not yet in a release: in neither output until one is made.
    set(release "")
  elseif(line MATCHES "^## ")
    tidewell_restore("${line}" line)
    message(FATAL_ERROR "CHANGELOG.md: a release heading is '## [X.Y.Z] - YYYY-MM-DD[ HH:MM]', not '${line}'")
  elseif(release STREQUAL "")
    continue()
  elseif(line MATCHES "^### (.+)$")
    set(category "${CMAKE_MATCH_1}")
    set(in_entry FALSE)
  elseif(line MATCHES "^- (.+)$")
    math(EXPR entry_count "${entry_count} + 1")
    # Markdown's code quotes mean nothing in either output.
    string(REPLACE "`" "" text "${CMAKE_MATCH_1}")
    set(entry_${entry_count} "${text}")
    set(entry_${entry_count}_category "${category}")
    list(APPEND release_${release}_entries ${entry_count})
    set(in_entry TRUE)
  elseif(in_entry AND line MATCHES "^  +(.+)$")
    string(REPLACE "`" "" text "${CMAKE_MATCH_1}")
    string(APPEND entry_${entry_count} " ${text}")
  else()
    set(in_entry FALSE)
  endif()
endforeach()

list(LENGTH releases release_count)
if(release_count EQUAL 0)
  message(FATAL_ERROR "CHANGELOG.md lists no release")
endif()
list(GET releases 0 newest)
if(NOT newest STREQUAL PROJECT_VERSION)
  message(FATAL_ERROR "CHANGELOG.md's newest release is ${newest}, but project() says ${PROJECT_VERSION}")
endif()
set(TIDEWELL_RELEASE_DATE ${release_${newest}_date})
set(later "")
foreach(release IN LISTS releases)
  # A date alone sorts before any time on that day.
  set(when "${release_${release}_when}")
  if(NOT later STREQUAL "" AND NOT when STRLESS later)
    message(FATAL_ERROR "CHANGELOG.md: release ${release} (${when}) is not older than the one above it (${later}); "
      "give releases of the same day their times, YYYY-MM-DD HH:MM")
  endif()
  set(later "${when}")
endforeach()

set(debian_changelog "")
set(TIDEWELL_APPSTREAM_RELEASES "")
foreach(release IN LISTS releases)
  string(APPEND debian_changelog "${PROJECT_NAME} (${release}) unstable; urgency=medium\n")
  string(REPLACE " " "T" when "${release_${release}_when}")
  if(when MATCHES "T")
    string(APPEND when ":00Z")
  endif()
  string(APPEND TIDEWELL_APPSTREAM_RELEASES
    "    <release version=\"${release}\" date=\"${when}\">\n      <description>\n")
  set(category "-")
  foreach(n IN LISTS release_${release}_entries)
    if(NOT entry_${n}_category STREQUAL category)
      if(NOT category STREQUAL "-")
        string(APPEND TIDEWELL_APPSTREAM_RELEASES "        </ul>\n")
      endif()
      set(category "${entry_${n}_category}")
      string(APPEND debian_changelog "\n  * ${category}:\n")
      string(APPEND TIDEWELL_APPSTREAM_RELEASES "        <p>${category}:</p>\n        <ul>\n")
    endif()
    tidewell_wrap("${entry_${n}}" "    - " "      " wrapped)
    string(APPEND debian_changelog "${wrapped}")
    tidewell_xml_escape("${entry_${n}}" text)
    string(APPEND TIDEWELL_APPSTREAM_RELEASES "          <li>${text}</li>\n")
  endforeach()
  if(NOT category STREQUAL "-")
    string(APPEND TIDEWELL_APPSTREAM_RELEASES "        </ul>\n")
  endif()
  tidewell_rfc_date("${release_${release}_when}" date)
  string(APPEND debian_changelog "\n -- ${TIDEWELL_MAINTAINER}  ${date}\n\n")
  string(APPEND TIDEWELL_APPSTREAM_RELEASES "      </description>\n    </release>\n")
endforeach()
string(STRIP "${debian_changelog}" debian_changelog)
tidewell_restore("${debian_changelog}\n" debian_changelog)
tidewell_restore("${TIDEWELL_APPSTREAM_RELEASES}" TIDEWELL_APPSTREAM_RELEASES)
string(STRIP "${TIDEWELL_APPSTREAM_RELEASES}" TIDEWELL_APPSTREAM_RELEASES)
file(CONFIGURE OUTPUT ${PROJECT_BINARY_DIR}/doc/changelog CONTENT "${debian_changelog}" @ONLY)

# doc/copyright from LICENSE: the copyright line, then the licence text.
# Debian's short name for this MIT licence text is Expat.
tidewell_read_lines(${PROJECT_SOURCE_DIR}/LICENSE lines)
set(holder "")
set(licence "")
foreach(line IN LISTS lines)
  if(holder STREQUAL "" AND line MATCHES "^Copyright \\(c\\) (.+)$")
    set(holder "${CMAKE_MATCH_1}")
  elseif(NOT holder STREQUAL "")
    if(line STREQUAL "")
      string(APPEND licence " .\n")
    else()
      string(APPEND licence " ${line}\n")
    endif()
  endif()
endforeach()
if(holder STREQUAL "")
  message(FATAL_ERROR "LICENSE has no 'Copyright (c) YEAR HOLDER' line")
endif()
string(REGEX REPLACE "^( \\.\n)+" "" licence "${licence}")
string(REGEX REPLACE "( \\.\n)+$" "" licence "${licence}")
tidewell_restore("${licence}" licence)
tidewell_restore("${holder}" holder)
file(CONFIGURE OUTPUT ${PROJECT_BINARY_DIR}/doc/copyright CONTENT
"Format: https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/
Upstream-Name: ${PROJECT_NAME}

Files: *
Copyright: ${holder}
License: Expat
${licence}" @ONLY)

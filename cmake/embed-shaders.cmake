# Writes OUTPUT, a C++ header holding each of SHADERS (a list of paths) as
# a string constant named after its file (caustics.vert: CausticsVert), so
# that the page and the capture tool compile the very same shader text.
# Run by the build whenever a shader changes (cmake -P).
string(REPLACE "|" ";" SHADERS "${SHADERS}")
set(text "// Made by cmake/embed-shaders.cmake from src/pool/shaders/; edit those.\n#pragma once\n\nnamespace poolshaders {\n")
foreach(shader IN LISTS SHADERS)
  get_filename_component(file ${shader} NAME)
  string(REPLACE "." ";" parts ${file})
  set(name "")
  foreach(part IN LISTS parts)
    string(SUBSTRING ${part} 0 1 first)
    string(SUBSTRING ${part} 1 -1 rest)
    string(TOUPPER ${first} first)
    string(APPEND name ${first}${rest})
  endforeach()
  file(READ ${shader} source)
  if(source MATCHES "\\)glsl\"")
    message(FATAL_ERROR "${shader} holds )glsl\", which would end its string early")
  endif()
  string(APPEND text "\ninline constexpr const char* ${name} = R\"glsl(${source})glsl\";\n")
endforeach()
string(APPEND text "\n}  // namespace poolshaders\n")
# Written only when it changes, so that a build with nothing new compiles
# nothing again.
if(EXISTS ${OUTPUT})
  file(READ ${OUTPUT} old)
endif()
if(NOT old STREQUAL text)
  file(WRITE ${OUTPUT} "${text}")
endif()

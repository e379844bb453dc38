# tarmolin_embed(TARGET NAME FILE [NAME FILE ...]): a static library with
# `extern const unsigned char NAME[]` and `NAME_size` for each file.
function(tarmolin_embed target)
  set(out ${CMAKE_CURRENT_BINARY_DIR}/${target}.cpp)
  set(text "#include <cstddef>\nnamespace tarmolin {\n")
  set(args ${ARGN})
  while(args)
    list(POP_FRONT args name file)
    set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${file})
    file(READ ${file} hex HEX)
    string(REGEX REPLACE "([0-9a-f][0-9a-f])" "0x\\1," bytes "${hex}")
    file(SIZE ${file} size)
    string(APPEND text "extern const unsigned char ${name}[] = {${bytes}};\n"
                       "extern const std::size_t ${name}_size = ${size};\n")
  endwhile()
  string(APPEND text "}  // namespace tarmolin\n")
  file(CONFIGURE OUTPUT ${out} CONTENT "${text}" @ONLY)
  add_library(${target} STATIC ${out})
endfunction()

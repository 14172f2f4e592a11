# Writes the bytes of a file as a C++ array: cmake -DINPUT=FILE -DOUTPUT=SOURCE -P embed.cmake
file(READ ${INPUT} hex HEX)
string(LENGTH "${hex}" digits)
math(EXPR size "${digits} / 2")
string(REGEX REPLACE "([0-9a-f][0-9a-f])" "0x\\1," bytes "${hex}")
# Sixteen bytes a line.
string(REGEX REPLACE "((0x..,){16})" "\\1\n    " bytes "${bytes}")
file(WRITE ${OUTPUT}.tmp
"// The assembled demo image, written by the build from ${INPUT}.\n"
"#include <cstddef>\n"
"namespace skyreef {\n"
"extern const std::size_t DemoImageSize = ${size};\n"
"extern const unsigned char DemoImage[] = {\n    ${bytes}\n};\n"
"} // namespace skyreef\n")
# Only a changed image makes the library build again.
file(COPY_FILE ${OUTPUT}.tmp ${OUTPUT} ONLY_IF_DIFFERENT)
file(REMOVE ${OUTPUT}.tmp)

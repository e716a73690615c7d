# Writes a C++ source holding a file's bytes: cmake -DIN=... -DOUT=... -DNAME=... -P embed.cmake
file(READ ${IN} hex HEX)
string(LENGTH "${hex}" length)
math(EXPR size "${length} / 2")
string(REGEX REPLACE "([0-9a-f][0-9a-f])" "0x\\1," bytes "${hex}")
string(REGEX REPLACE "(0x..,0x..,0x..,0x..,0x..,0x..,0x..,0x..,0x..,0x..,0x..,0x..,0x..,0x..,0x..,0x..,)" "\\1\n" bytes "${bytes}")
file(WRITE ${OUT} "#include <cstdint>\nextern const uint8_t ${NAME}[];\nextern const uint32_t ${NAME}_size;\nconst uint8_t ${NAME}[] = {\n${bytes}};\nconst uint32_t ${NAME}_size = ${size};\n")

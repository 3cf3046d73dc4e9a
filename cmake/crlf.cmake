# Run by the build with -P: copies INPUT to OUTPUT with each line ended by CR LF, as a text file
# of Windows' own: cmake -DINPUT=<file> -DOUTPUT=<file> -P cmake/crlf.cmake

file(READ "${INPUT}" text)
string(REPLACE "\r\n" "\n" text "${text}")
string(REPLACE "\n" "\r\n" text "${text}")
file(WRITE "${OUTPUT}" "${text}")

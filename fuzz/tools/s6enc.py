# Six-bit text encoder: three bytes become four characters of the 64-character
# alphabet, 76 characters a line, lines joined by "?" CR LF "?", the text ended
# by "0000000000*". Usage: s6enc.py PREFIXBYTE < data > out
import sys
def ch(v):
    if v <= 26: return chr(64 + v)
    if v <= 30: return chr(32 + v)
    if v <= 58: return chr(64 + v)
    return chr(v - 16)
data = sys.stdin.buffer.read()
data += b'\0' * (-len(data) % 3)
chars = []
for i in range(0, len(data), 3):
    v = data[i] << 16 | data[i + 1] << 8 | data[i + 2]
    chars += [ch(v >> 18 & 63), ch(v >> 12 & 63), ch(v >> 6 & 63), ch(v & 63)]
text = ''.join(chars)
lines = [text[i:i + 76] for i in range(0, len(text), 76)]
out = '?\r\n?'.join(lines) + '0000000000*'
sys.stdout.buffer.write(bytes([int(sys.argv[1], 0)]) + out.encode('ascii'))

# Writes the seeds of the envelope fuzz target: the envelopes the tests
# between processes exchange, one kind per seed, as 16-bit-length-prefixed
# packets. Targets in slot 0xFFF stand for the fuzz target's own window
# (index 0x100) and thread (index 1).
import struct, sys, os

def env(t, seq, target, name, msg, w, l, payload=b""):
    name = name.encode()
    return (struct.pack("<HIIB", t, seq, target, len(name)) + name +
            struct.pack("<IQQI", msg, w, l, len(payload)) + payload)

def packets(*ps):
    return b"".join(struct.pack("<H", len(p)) + p for p in ps)

WIN, THREAD = 0xFFF00100, 0xFFF00001
seeds = {
    "post_registered": packets(env(2, 0, WIN, "TA_API:Cmd", 0xC005, 5, 6)),
    "send_settext": packets(env(4, 7, WIN, "", 0x000C, 0, 0, b"Hello there")),
    "send_gettext": packets(env(4, 8, WIN, "", 0x000D, 64, 0)),
    "send_handover": packets(env(4, 9, WIN, "", 2224, 112, 0, b"x.tif\0")),
    "calls": packets(*[env(6, 10 + op, WIN, "", op, 0, 0) for op in range(1, 12)]),
    "find_window": packets(env(6, 30, 0xFFF00000, "", 9, 0, 0, b"FuzzTarget")),
    "thread_post": packets(env(3, 0, THREAD, "TA_API:CmdResult", 0xC006, 1, 0)),
    "block": packets(env(7, 40, WIN, "TA_API:Cmd", 0xC005, 1, 0x7ffd0000, bytes(range(100))),
                     env(8, 40, 0, "", 0, 45, 0, bytes(55))),
    "late_reply": packets(env(5, 99, 0, "", 0, 0, 1)),
    "split_payload": packets(env(4, 50, WIN, "", 0x000C, 0, 0, b"abc")[:-1], b"c"),
}
out = os.path.dirname(os.path.abspath(sys.argv[0]))
for name, data in seeds.items():
    with open(os.path.join(out, name), "wb") as f:
        f.write(data)

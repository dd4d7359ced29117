#!/usr/bin/env python3
"""Writes the seed corpus of every fuzz target into corpus/<target>/.

Seeds are small, valid or nearly valid inputs that lead the fuzzer into the interesting states
quickly; CI replays them through the sanitizer build. Run again after changing a seed."""
import pathlib
import shutil
import struct

ROOT = pathlib.Path(__file__).resolve().parent / "corpus"


def frame(stream, flags, payload=b""):
    return struct.pack(">IB", stream, flags) + len(payload).to_bytes(3, "big") + payload


HEAD = b"HTTP/1.1 200 OK\r\ncontent-type: text/plain\r\n\r\n"
CHUNKED_HEAD = b"HTTP/1.1 200 OK\r\ntransfer-encoding: chunked\r\n\r\n"
CHUNKED_BODY = b"3;x=y\r\nabc\r\n10\r\n0123456789abcdef\r\n0\r\ntrailer: 1\r\n\r\n"

# The first byte of these targets' inputs picks the size of the pieces they are fed in.
frame_decoder = {
    "ping_pong": b"\x07" + frame(0, 0x20, b"\0" * 7 + b"\1") + frame(0, 0x40, b"\0" * 8),
    "open_data_end": b"\x00" + frame(1, 0x03, b"GET / HTTP/1.1\r\n\r\n") + frame(1, 0x04),
    "window_reset": b"\x03" + frame(5, 0x10, b"\0\1\0\0") + frame(3, 0x08, b"\2"),
    "reserved_flag": b"\x01" + frame(1, 0x02, b"ok") + frame(3, 0x82, b"zz"),
    "partial": b"\x05" + frame(1, 0x02, b"abcdef")[:11],
}
carrier_demux = {
    "response": b"\x00" + frame(1, 0x02, HEAD) + frame(1, 0x06, b"body"),
    "chunked": b"\x01" + frame(3, 0x02, CHUNKED_HEAD + CHUNKED_BODY[:9]) + frame(3, 0x06, CHUNKED_BODY[9:]),
    "control": b"\x02" + frame(0, 0x20, b"12345678") + frame(0, 0x40, b"87654321"),
    "control_violation": b"\x02" + frame(0, 0x20, b"1234567"),
    "resets": b"\x03" + frame(1, 0x08, b"\1") + frame(3, 0x08, b"\2") + frame(5, 0x08),
    "windows": b"\x04" + frame(1, 0x10, b"\0\0\1\0") + frame(3, 0x10, b"\0\0\1") + frame(9, 0x10, b"\0\0\0\1"),
    "violations": b"\x05" + frame(1, 0x03, b"x") + frame(3, 0x20, b"\0" * 8) + frame(7, 0x02, b"x"),
    "bad_head": b"\x06" + frame(5, 0x02, b"HTTP/1.1 abc\r\n\r\n"),
    "bad_chunk": b"\x07" + frame(5, 0x02, CHUNKED_HEAD + b"zz\r\n"),
}
chunked_decoder = {
    "simple": b"\x00" + CHUNKED_BODY,
    "byte_at_a_time": b"\x00" + b"4\r\nwiki\r\n5\r\npedia\r\n0\r\n\r\n",
    "split_chunks": b"\x07" + b"1\r\na\r\n2\r\nbc\r\n0\r\n\r\n",
    "bad_size": b"\x03" + b"zz\r\n",
    "too_big": b"\x03" + b"1000000\r\n",
    "missing_terminator": b"\x02" + b"3\r\nabcXY",
    "large_chunk": b"\x1f" + b"10000\r\n" + b"q" * 0x10000 + b"\r\n0\r\n\r\n",
}
parse_head = {
    "ok": HEAD[:-4],
    "no_reason": b"HTTP/1.1 204",
    "headers": b"HTTP/1.1 200 OK\r\nX-Test :  a b \r\nno colon\r\nA: b: c",
    "bad_status": b"HTTP/1.1  200 OK",
    "response_content_length": b"HTTP/1.1 200 OK\r\ncontent-length: 3\r\n\r\nabcdef",
    "response_chunked": CHUNKED_HEAD + CHUNKED_BODY,
    "invalid_utf8": b"HTTP/1.1 200 OK\r\nX: \xff\xfe",
}



def ws(opcode, payload=b"", fin=True):
    """One unmasked server frame."""
    first = (0x80 if fin else 0) | opcode
    n = len(payload)
    if n < 126:
        return bytes([first, n]) + payload
    if n <= 0xFFFF:
        return bytes([first, 126]) + n.to_bytes(2, "big") + payload
    return bytes([first, 127]) + n.to_bytes(8, "big") + payload


websocket_message_reader = {
    "binary_text": b"\x00" + ws(2, b"\x16\x03\x01\x00") + ws(1, b'{"type":"incoming","tunnel_id":7}'),
    "fragmented_with_ping": b"\x02" + ws(2, b"ab", fin=False) + ws(9, b"p") + ws(0, b"cd"),
    "close_with_code": b"\x01" + ws(8, b"\x11\x31bye"),
    "close_empty": b"\x00" + ws(8),
    "medium": b"\x3f" + ws(2, b"m" * 300),
    "large_length": b"\x05" + ws(2, b"L" * 70000)[:200],
    "masked": b"\x00" + bytes([0x82, 0x81, 1, 2, 3, 4, 5]),
    "bad_utf8_text": b"\x00" + ws(1, b"\xff\xfe"),
}

for name, seeds in [("frame_decoder", frame_decoder), ("carrier_demux", carrier_demux),
                    ("chunked_decoder", chunked_decoder), ("parse_head", parse_head),
                    ("websocket_message_reader", websocket_message_reader)]:
    directory = ROOT / name
    shutil.rmtree(directory, ignore_errors=True)
    directory.mkdir(parents=True)
    for seed, data in seeds.items():
        (directory / seed).write_bytes(data)

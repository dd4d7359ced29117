#!/usr/bin/env python3
"""Writes the seed corpus of every fuzz target into corpus/<target>/.

Seeds are small, valid or nearly valid inputs that lead the fuzzer into the interesting states
quickly; CI replays them through the sanitizer build. Run again after changing a seed."""
import base64
import json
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

# A self-signed certificate on an EC P-256 key, and an Ed25519 public key (not P-256).
EC_CERT = bytes.fromhex(
    "3082017330820119a003020102021408b88d9d25755fb89c3fb0662786c81ccbe796b6300a06082a8648ce3d0403"
    "02300f310d300b06035504030c04686f6d65301e170d3236313231363231313831385a170d32363132313732313138"
    "31385a300f310d300b06035504030c04686f6d653059301306072a8648ce3d020106082a8648ce3d03010703420004"
    "332cece4c7765f8601cc1f5c4dde7ff58cf3970bcf0af569af879d4502a0d3719833375a090a7ed5d5ce745baef836"
    "1c7953e3ca771c3c9cc44ce158c17948d6a3533051301d0603551d0e041604146ed14026b2e5596102901c18c9e1dd"
    "8efe80d782301f0603551d230418301680146ed14026b2e5596102901c18c9e1dd8efe80d782300f0603551d130101"
    "ff040530030101ff300a06082a8648ce3d040302034800304502207e1c1a635c9750a764377f9fec2741fcb440bd02"
    "fb3adfddb8a47599b33f3065022100acea449d9f49b94ee60f464df22db09c787878cd45808f85b75b890795526053")
EC_SPKI = EC_CERT[EC_CERT.index(bytes.fromhex("3059301306")):][:0x5B]
ED25519_SPKI = bytes.fromhex("302a300506032b6570032100fcd3e073f768934268140569e90dca39656c474c851c792bff0246aca96f3927")

der_certificate = {
    "ec_cert": EC_CERT,
    "ec_spki": EC_SPKI,
    "ed25519_spki": ED25519_SPKI,
    "truncated_cert": EC_CERT[:200],
    "cert_with_trailing_byte": EC_CERT + b"\0",
    "long_form_length": b"\x30\x84\xff\xff\xff\xf0" + EC_CERT[4:40],
    "indefinite_length": b"\x30\x80\x30\x80\x00\x00\x00\x00",
}


def status(code, body):
    return code.to_bytes(2, "big") + body


# The first two bytes are the reply's status, the rest its body.
tarn_reply = {
    "object": status(200, b'{"a": 1, "b": [true, null]}'),
    "array_in_space": status(201, b" \n[1, 2.5, \"x\"]\t"),
    "unicode_space": status(200, "\u2003{\"a\": null}\u3000".encode()),
    "not_json": status(200, b"<html>"),
    "invalid_utf8": status(200, b'"\xff\xfe"'),
    "error_message": status(400, b'{"error": "bad day", "reason_code": "day_invalid"}'),
    "error_reason_only": status(409, b'{"reason_code": 7}'),
    "error_not_object": status(500, b"[1]"),
    "empty": status(204, b""),
    "nested": status(200, b"[" * 300 + b"]" * 300),
}

# The first byte picks the size of the pieces the stream is fed in.
event_stream = {
    "two_events": b"\x03data: {\"type\": \"a\"}\n\ndata: {\"type\":\r\ndata: \"b\"}\n\n",
    "fields_and_comment": b"\x00: comment\nevent: x\nid: 1\nretry: 5\ndata: {}\n\n",
    "not_objects": b"\x05data: [1]\n\ndata: 3\n\ndata\n\n",
    "crlf": b"\x07data: {\"a\":1}\r\n\r\n",
    "split_character": b"\x01data: {\"t\": \"\xc3\xa9\"}\n\n",
    "no_space": b"\x02data:{\"x\":true}\n\n",
    "unterminated": b"\x04data: {\"a\":",
    "invalid_utf8": b"\x06data: {\"t\": \"\xff\"}\n\n",
}


def reply(code, reason, body, extra=b""):
    return (b"HTTP/1.1 %d %s\r\ncontent-type: application/json\r\ncontent-length: %d\r\n" % (code, reason, len(body))
            + extra + b"\r\n" + body)


relay_control_reply = {
    "enrolled": reply(200, b"OK", b'{"device_token":"a.b.c","other":1}'),
    "expired": reply(401, b"Unauthorized", b'{"reason":"expired"}'),
    "incomplete": b"HTTP/1.1 200 OK\r\ncontent-length: 100\r\n\r\n{\"device_token\":",
    "plus_length": b"HTTP/1.1 200 OK\r\ncontent-length: +2\r\n\r\n{}",
    "chunked": b"HTTP/1.1 200 OK\r\ntransfer-encoding: chunked\r\n\r\n2\r\n{}\r\n0\r\n\r\n",
    "duplicate_token": b'{"device_token":"a","device_token":"b"}',
    "trailing_text": b'{"device_token":"a"} x',
    "incoming": b'{"type":"incoming","tunnel_id":7}',
    "incoming_largest": b'{"type":"incoming","tunnel_id":18446744073709551615}',
    "incoming_negative": b'{"type":"incoming","tunnel_id":-3}',
    "incoming_fraction": b'{"type":"incoming","tunnel_id":7.5}',
    "incoming_text_id": b'{"type":"incoming","tunnel_id":"7"}',
    "incoming_word_id": b'{"type":"incoming","tunnel_id":"t1"}',
}

CERT_PEM = (b"-----BEGIN CERTIFICATE-----\n" + base64.encodebytes(EC_CERT) + b"-----END CERTIFICATE-----\n")

# The CA chain's text, a NUL, then peer.json's text.
credential_bundle = {
    "full": b"intro text\n" + CERT_PEM + CERT_PEM + b"\0" + json.dumps({
        "instance_id": "home-1", "home_label": "Home",
        "local_endpoints": [{"ip": "192.168.1.5", "port": 7657}, {"host": " nas.local ", "port": "8443"}, {"ip": "::1"}],
    }).encode(),
    "no_peer": CERT_PEM,
    "endpoints_not_list": CERT_PEM + b'\0{"local_endpoints": "x"}',
    "endpoint_bad_port": CERT_PEM + b'\0{"local_endpoints": [{"ip": "10.0.0.1", "port": 70000}]}',
    "endpoint_no_ip": CERT_PEM + b'\0{"local_endpoints": [{"port": 1}]}',
    "unterminated_block": b"-----BEGIN CERTIFICATE-----\nAAAA\n\0[]",
    "crlf_chain": CERT_PEM.replace(b"\n", b"\r\n") + b"\0null",
    "peer_not_object": CERT_PEM + b'\0"peer"',
}

for name, seeds in [("frame_decoder", frame_decoder), ("carrier_demux", carrier_demux),
                    ("chunked_decoder", chunked_decoder), ("parse_head", parse_head),
                    ("websocket_message_reader", websocket_message_reader),
                    ("der_certificate", der_certificate), ("tarn_reply", tarn_reply),
                    ("event_stream", event_stream), ("relay_control_reply", relay_control_reply),
                    ("credential_bundle", credential_bundle)]:
    directory = ROOT / name
    shutil.rmtree(directory, ignore_errors=True)
    directory.mkdir(parents=True)
    for seed, data in seeds.items():
        (directory / seed).write_bytes(data)

#!/usr/bin/python3
"""Rebuilds the encryption vectors with independent libraries (python3-cryptography,
python3-argon2, python3-mnemonic) and checks them against tests/fixtures/e2ee/; then opens
envelopes the program sealed and has the program open envelopes sealed here.

  cross_check.py FIXTURES_DIR TEST_E2EE check (run by ctest; the program side is "test_e2ee -child vector_tool")
  cross_check.py FIXTURES_DIR --write   rewrite vectors.json's expected values from its inputs
"""
import base64
import hashlib
import json
import os
import subprocess
import sys

from argon2.low_level import Type, hash_secret_raw
from cryptography.hazmat.primitives import hashes, serialization
from cryptography.hazmat.primitives.asymmetric.ed25519 import Ed25519PrivateKey
from cryptography.hazmat.primitives.asymmetric.x25519 import X25519PrivateKey, X25519PublicKey
from cryptography.hazmat.primitives.ciphers.aead import AESGCM
from cryptography.hazmat.primitives.kdf.hkdf import HKDF
from mnemonic import Mnemonic

RAW = serialization.Encoding.Raw, serialization.PublicFormat.Raw


def hkdf(ikm, info, length, salt=b""):
    return HKDF(algorithm=hashes.SHA256(), length=length, salt=salt or None, info=info).derive(ikm)


def x_pub(scalar):
    return X25519PrivateKey.from_private_bytes(scalar).public_key().public_bytes(*RAW)


def x_agree(scalar, peer):
    return X25519PrivateKey.from_private_bytes(scalar).exchange(X25519PublicKey.from_public_bytes(peer))


def ed_pub(seed):
    return Ed25519PrivateKey.from_private_bytes(seed).public_key().public_bytes(*RAW)


def uuid_bytes(text):
    return bytes.fromhex(text.replace("-", ""))


def seal(ikm, aad, salt, plain):
    okm = hkdf(ikm, aad, 44, salt)
    return AESGCM(okm[:32]).encrypt(okm[32:], plain, aad)


def open_(ikm, aad, salt, sealed):
    okm = hkdf(ikm, aad, 44, salt)
    return AESGCM(okm[:32]).decrypt(okm[32:], sealed, aad)


def message_aad(conv, epoch, sender):
    return b"vebrin/dm/v1\x01\x01" + uuid_bytes(conv) + uuid_bytes(sender) + epoch.to_bytes(4, "big")


FILE_AAD = b"vebrin/file/v1\x01\x01"


def wrap_aad(conv, eph_pub, epoch, rec_pub, rec_id, snd_pub, snd_id):
    return (b"vebrin/convkey/v1\x01\x01" + uuid_bytes(conv) + epoch.to_bytes(4, "big") + uuid_bytes(snd_id) + snd_pub
            + uuid_bytes(rec_id) + rec_pub + eph_pub)


def backup_aad(mem, it, par):
    return b"vebrin/backup/v1\x01\x01" + mem.to_bytes(4, "big") + it.to_bytes(2, "big") + bytes([par])


def argon2id(phrase, salt, mem, it, par):
    password = " ".join(phrase.strip().lower().split()).encode("ascii")
    return hash_secret_raw(password, salt, time_cost=it, memory_cost=mem, parallelism=par, hash_len=32,
                           type=Type.ID, version=19)


def identity(entropy):
    seed = hkdf(entropy, b"vebrin/ik/seed/v1", 32)
    scalar = hkdf(seed, b"vebrin/ik/x25519/v1", 32)
    ed_seed = hkdf(seed, b"vebrin/ik/ed25519/v1", 32)
    blob = b"\x01" + x_pub(scalar) + ed_pub(ed_seed)
    return seed, scalar, blob


def user_fingerprint(blob, user_id):
    h = hashlib.sha512(b"\x00\x00" + blob + user_id.encode()).digest()
    for _ in range(5200):
        h = hashlib.sha512(h + blob).digest()
    return "".join("%05d" % (int.from_bytes(h[5 * i:5 * i + 5], "big") % 100000) for i in range(6))


def b64(data):
    return base64.b64encode(data).decode()


def build(inputs):
    """Every expected value, computed from the fixture's inputs."""
    out = {}
    words = Mnemonic("english")
    people = []
    for person in inputs["people"]:
        entropy = bytes.fromhex(person["entropy"])
        seed, scalar, blob = identity(entropy)
        people.append((person["user_id"], seed, scalar, blob))
        out[person["user_id"]] = {
            "phrase": words.to_mnemonic(entropy),
            "seed": seed.hex(),
            "identity_pub": b64(blob),
            "fingerprint": hashlib.sha256(blob).digest()[:8].hex(),
            "user_fingerprint": user_fingerprint(blob, person["user_id"]),
        }
    (a_id, a_seed, a_scalar, a_blob), (b_id, _, b_scalar, b_blob) = people
    fa, fb = out[a_id]["user_fingerprint"], out[b_id]["user_fingerprint"]
    out["safety_number"] = min(fa, fb) + max(fa, fb)
    first, second = sorted([(a_id, a_blob), (b_id, b_blob)])
    out["qr_payload"] = b64(b"\x01" + first[1] + uuid_bytes(first[0]) + second[1] + uuid_bytes(second[0]))

    conv = inputs["conversation"]
    key, epoch = bytes.fromhex(conv["key"]), conv["epoch"]
    msg = inputs["message"]
    salt = bytes.fromhex(msg["salt"])
    sealed = seal(key, message_aad(conv["id"], epoch, a_id), salt, msg["plaintext"].encode())
    out["message"] = b64(b"\x01\x01" + epoch.to_bytes(4, "big") + salt + sealed)

    f = inputs["file"]
    salt = bytes.fromhex(f["salt"])
    out["file"] = (b"\x01\x01" + salt + seal(bytes.fromhex(f["key"]), FILE_AAD, salt, bytes.fromhex(f["plaintext"]))).hex()

    w = inputs["wrap"]
    eph, salt = bytes.fromhex(w["ephemeral"]), bytes.fromhex(w["salt"])
    eph_pub, b_pub, a_pub = x_pub(eph), b_blob[1:33], a_blob[1:33]
    ikm = x_agree(eph, b_pub) + x_agree(a_scalar, b_pub)
    aad = wrap_aad(conv["id"], eph_pub, epoch, b_pub, b_id, a_pub, a_id)
    out["wrap"] = b64(b"\x01\x01" + eph_pub + salt + seal(ikm, aad, salt, key))

    bk = inputs["backup"]
    salt, mem, it, par = bytes.fromhex(bk["salt"]), bk["memory_kib"], bk["iterations"], bk["parallelism"]
    derived = argon2id(out[a_id]["phrase"], salt, mem, it, par)
    sealed = seal(derived, backup_aad(mem, it, par), salt, a_seed)
    out["backup"] = b64(b"\x01\x01" + mem.to_bytes(4, "big") + it.to_bytes(2, "big") + bytes([par]) + salt + sealed)
    return out


def check_known_answers(kat):
    for case in kat["hkdf"]:
        got = hkdf(bytes.fromhex(case["ikm"]), bytes.fromhex(case["info"]), case["length"], bytes.fromhex(case["salt"]))
        assert got.hex() == case["okm"], case["name"]
    for case in kat["x25519"]:
        assert x_agree(bytes.fromhex(case["scalar"]), bytes.fromhex(case["u"])).hex() == case["out"], case["name"]
    for case in kat["ed25519"]:
        assert ed_pub(bytes.fromhex(case["seed"])).hex() == case["public"], case["name"]
    for case in kat["aes_gcm"]:
        got = AESGCM(bytes.fromhex(case["key"])).encrypt(bytes.fromhex(case["nonce"]), bytes.fromhex(case["plaintext"]),
                                                       bytes.fromhex(case["aad"]))
        assert got.hex() == case["ciphertext"] + case["tag"], case["name"]
    for case in kat["argon2id"]:
        from argon2.low_level import ffi, lib  # the secret and associated data need the C context
        out = ffi.new("uint8_t[]", 32)
        pwd, salt = bytes.fromhex(case["password"]), bytes.fromhex(case["salt"])
        secret, ad = bytes.fromhex(case["secret"]), bytes.fromhex(case["ad"])
        keep = [ffi.new("uint8_t[]", pwd), ffi.new("uint8_t[]", salt), ffi.new("uint8_t[]", secret),
                ffi.new("uint8_t[]", ad)]
        ctx = ffi.new("argon2_context *", dict(
            out=out, outlen=32, pwd=keep[0], pwdlen=len(pwd), salt=keep[1], saltlen=len(salt), secret=keep[2],
            secretlen=len(secret), ad=keep[3], adlen=len(ad), t_cost=case["t"], m_cost=case["m"], lanes=case["p"],
            threads=case["p"], version=19, allocate_cbk=ffi.NULL, free_cbk=ffi.NULL, flags=0))
        assert lib.argon2_ctx(ctx, lib.Argon2_id) == 0
        assert bytes(out).hex() == case["tag"], case["name"]
    for case in kat["bip39"]:
        assert Mnemonic("english").to_mnemonic(bytes.fromhex(case["entropy"])) == case["phrase"], case["name"]


def cross_with_tool(tool, inputs, expected):
    """The program seals with its own random salts and keys; this side opens. This side seals
    with fresh randomness; the program opens."""
    conv = inputs["conversation"]
    key, epoch = bytes.fromhex(conv["key"]), conv["epoch"]
    (a, b) = inputs["people"]
    a_seed = bytes.fromhex(expected[a["user_id"]]["seed"])
    b_seed = bytes.fromhex(expected[b["user_id"]]["seed"])
    _, b_scalar, b_blob = identity(bytes.fromhex(b["entropy"]))
    _, a_scalar, a_blob = identity(bytes.fromhex(a["entropy"]))
    phrase = expected[a["user_id"]]["phrase"]
    text = "cross-checked: \u00e9t\u00e9 \U0001f512"
    fkey = os.urandom(32)
    fsalt = os.urandom(24)
    mine_msg_salt = os.urandom(24)
    mine_message = b64(b"\x01\x01" + epoch.to_bytes(4, "big") + mine_msg_salt
                       + seal(key, message_aad(conv["id"], epoch, b["user_id"]), mine_msg_salt, text.encode()))
    eph = os.urandom(32)
    wsalt = os.urandom(16)
    ikm = x_agree(eph, a_blob[1:33]) + x_agree(b_scalar, a_blob[1:33])
    aad = wrap_aad(conv["id"], x_pub(eph), epoch, a_blob[1:33], a["user_id"], b_blob[1:33], b["user_id"])
    mine_wrap = b64(b"\x01\x01" + x_pub(eph) + wsalt + seal(ikm, aad, wsalt, key))
    bsalt = os.urandom(16)
    mem, it, par = 8192, 2, 2  # other parameters than the program writes
    bkey = argon2id(phrase, bsalt, mem, it, par)
    mine_backup = b64(b"\x01\x01" + mem.to_bytes(4, "big") + it.to_bytes(2, "big") + bytes([par]) + bsalt
                      + seal(bkey, backup_aad(mem, it, par), bsalt, a_seed))
    request = {
        "inputs": inputs,
        "conversation": conv, "a": {"user_id": a["user_id"], "seed": a_seed.hex()},
        "b": {"user_id": b["user_id"], "seed": b_seed.hex()}, "text": text, "phrase": phrase.upper(),
        "open": {"message": mine_message, "file": (b"\x01\x01" + fsalt + seal(fkey, FILE_AAD, fsalt, b"\x00file\xff")).hex(),
                 "file_key": fkey.hex(), "wrap": mine_wrap, "backup": mine_backup},
    }
    answer = json.loads(subprocess.run([tool, "-child", "vector_tool"], input=json.dumps(request).encode(), capture_output=True,
                                       check=True).stdout)
    # What the program opened of ours.
    assert answer["opened"]["message"] == text, "program opened another message text"
    assert answer["opened"]["file"] == (b"\x00file\xff").hex()
    assert answer["opened"]["wrap"] == key.hex()
    assert answer["opened"]["backup"] == a_seed.hex()
    # What the program sealed, opened here.
    env = base64.b64decode(answer["sealed"]["message"], validate=True)
    assert env[:2] == b"\x01\x01" and int.from_bytes(env[2:6], "big") == epoch
    got = open_(key, message_aad(conv["id"], epoch, a["user_id"]), env[6:30], env[30:])
    assert got.decode() == text
    env = bytes.fromhex(answer["sealed"]["file"])
    assert open_(fkey, FILE_AAD, env[2:26], env[26:]) == b"\x00file\xff"
    env = base64.b64decode(answer["sealed"]["wrap"], validate=True)  # A to B
    eph_pub, wsalt, sealed = env[2:34], env[34:50], env[50:]
    ikm = x_agree(b_scalar, eph_pub) + x_agree(b_scalar, a_blob[1:33])
    aad = wrap_aad(conv["id"], eph_pub, epoch, b_blob[1:33], b["user_id"], a_blob[1:33], a["user_id"])
    assert open_(ikm, aad, wsalt, sealed) == key
    env = base64.b64decode(answer["sealed"]["backup"], validate=True)
    mem, it, par = int.from_bytes(env[2:6], "big"), int.from_bytes(env[6:8], "big"), env[8]
    assert (mem, it, par) == (32768, 3, 1)
    bkey = argon2id(phrase, env[9:25], mem, it, par)
    assert open_(bkey, backup_aad(mem, it, par), env[9:25], env[25:]) == a_seed
    # The program's derivations from the fixture's inputs.
    for name, value in answer["vectors"].items():
        assert value == expected[name], "program's %s differs" % name


def main():
    folder = sys.argv[1]
    with open(os.path.join(folder, "vectors.json")) as f:
        vectors = json.load(f)
    with open(os.path.join(folder, "known_answers.json")) as f:
        check_known_answers(json.load(f))
    expected = build(vectors["inputs"])
    if sys.argv[2] == "--write":
        vectors["expected"] = expected
        with open(os.path.join(folder, "vectors.json"), "w") as f:
            json.dump(vectors, f, indent=2, ensure_ascii=False)
            f.write("\n")
        return
    assert expected == vectors["expected"], "a vector of the fixture differs from its rebuild"
    cross_with_tool(sys.argv[2], vectors["inputs"], expected)
    print("cross check: known answers, %d vectors, program seals and opens: ok" % len(expected))


if __name__ == "__main__":
    main()

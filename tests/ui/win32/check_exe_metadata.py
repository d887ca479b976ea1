#!/usr/bin/env python3
"""Reads NepriEdit.exe's PE headers and resources and checks what Windows
and its file properties show of them.

    check_exe_metadata.py EXE COMPANY COPYRIGHT VERSION ASSEMBLY

Exits non-zero with one line per fault.
"""
import struct
import sys
import xml.etree.ElementTree as ElementTree

IMAGE_FILE_LARGE_ADDRESS_AWARE = 0x0020
IMAGE_DLLCHARACTERISTICS_DYNAMIC_BASE = 0x0040
IMAGE_DLLCHARACTERISTICS_NX_COMPAT = 0x0100
IMAGE_SUBSYSTEM_WINDOWS_GUI = 2
RESOURCE_DIRECTORY = 2
RT_VERSION = 16
RT_MANIFEST = 24
ASSEMBLY_V1 = "{urn:schemas-microsoft-com:asm.v1}"
JAPANESE = 0x411


class Image:
    def __init__(self, data):
        self.data = data
        pe = struct.unpack_from("<I", data, 0x3C)[0]
        if data[pe:pe + 4] != b"PE\0\0":
            raise ValueError("not a PE file")
        (_, sections, self.timestamp, _, _, optional_size,
         self.characteristics) = struct.unpack_from("<HHIIIHH", data, pe + 4)
        optional = pe + 24
        if struct.unpack_from("<H", data, optional)[0] != 0x10B:
            raise ValueError("not a PE32 image")
        (self.os_version, _, self.subsystem_version) = (
            struct.unpack_from("<HH", data, optional + 40),
            struct.unpack_from("<HH", data, optional + 44),
            struct.unpack_from("<HH", data, optional + 48))
        self.subsystem, self.dll_characteristics = struct.unpack_from("<HH", data, optional + 68)
        self.directories = [struct.unpack_from("<II", data, optional + 96 + 8 * i)
                            for i in range(struct.unpack_from("<I", data, optional + 92)[0])]
        table = optional + optional_size
        self.sections = []
        for i in range(sections):
            size, address, raw_size, raw = struct.unpack_from("<IIII", data, table + 40 * i + 8)
            self.sections.append((address, max(size, raw_size), raw))

    def offset(self, rva):
        for address, size, raw in self.sections:
            if address <= rva < address + size:
                return raw + rva - address
        raise ValueError(f"RVA {rva:#x} in no section")

    def resources(self):
        """(type, name, language, bytes) of every resource."""
        rva = self.directories[RESOURCE_DIRECTORY][0]
        base = self.offset(rva)

        def entries(at):
            named, numbered = struct.unpack_from("<HH", self.data, base + at + 12)
            for i in range(named + numbered):
                yield struct.unpack_from("<II", self.data, base + at + 16 + 8 * i)

        def key(word):
            if word & 0x80000000:
                at = base + (word & 0x7FFFFFFF)
                length = struct.unpack_from("<H", self.data, at)[0]
                return self.data[at + 2:at + 2 + 2 * length].decode("utf-16-le")
            return word

        found = []
        for type_id, type_at in entries(0):
            for name_id, name_at in entries(type_at & 0x7FFFFFFF):
                for language, leaf in entries(name_at & 0x7FFFFFFF):
                    data_rva, size = struct.unpack_from("<II", self.data, base + leaf)
                    start = self.offset(data_rva)
                    found.append((key(type_id), key(name_id), language,
                                  self.data[start:start + size]))
        return found


def version_strings(block):
    """{(table, key): value} from a VS_VERSIONINFO resource."""
    strings = {}

    def walk(at, end, path):
        while at + 6 <= end:
            length, value_length, is_text = struct.unpack_from("<HHH", block, at)
            if length == 0:
                break
            key_end = at + 6
            while block[key_end:key_end + 2] != b"\0\0":
                key_end += 2
            key = block[at + 6:key_end].decode("utf-16-le")
            value_at = (key_end + 2 + 3) & ~3
            if is_text and value_length:
                text = block[value_at:value_at + 2 * value_length].decode("utf-16-le")
                strings[(path[-1] if path else "", key)] = text.rstrip("\0")
                children_at = value_at + 2 * value_length
            else:
                children_at = value_at + value_length
            walk((children_at + 3) & ~3, at + length, path + [key])
            at = (at + length + 3) & ~3

    walk(0, len(block), [])
    return strings


def check(path, company, copyright_, version, assembly):
    with open(path, "rb") as f:
        image = Image(f.read())
    faults = []

    def expect(condition, fault):
        if not condition:
            faults.append(fault)

    expect(image.subsystem == IMAGE_SUBSYSTEM_WINDOWS_GUI, f"subsystem {image.subsystem}")
    expect(image.subsystem_version == (6, 0), f"subsystem version {image.subsystem_version}")
    expect(image.os_version == (6, 0), f"OS version {image.os_version}")
    expect(image.timestamp == 0, f"link time {image.timestamp:#x}")
    expect(image.dll_characteristics & IMAGE_DLLCHARACTERISTICS_DYNAMIC_BASE, "no DYNAMIC_BASE")
    expect(image.dll_characteristics & IMAGE_DLLCHARACTERISTICS_NX_COMPAT, "no NX_COMPAT")
    expect(not image.characteristics & IMAGE_FILE_LARGE_ADDRESS_AWARE, "LARGE_ADDRESS_AWARE")

    resources = image.resources()
    expect(resources, "no resources")
    for kind, name, language, _ in resources:
        expect(language == JAPANESE, f"resource {kind}/{name} in language {language:#x}")
    versions = [data for kind, _, _, data in resources if kind == RT_VERSION]
    expect(len(versions) == 1, f"{len(versions)} version resources")
    if versions:
        strings = version_strings(versions[0])
        tables = {table for table, _ in strings}
        expect(tables == {"041104B0"}, f"string tables {sorted(tables)}")
        for key, wanted in (("CompanyName", company), ("LegalCopyright", copyright_),
                            ("FileVersion", version), ("ProductVersion", version),
                            ("FileDescription", "ネプリコ・パラメータエディタ"),
                            ("OriginalFilename", "NepriEdit.exe")):
            got = strings.get(("041104B0", key))
            expect(got == wanted, f"{key} is {got!r}, not {wanted!r}")
        block = versions[0]
        at = block.find("Translation".encode("utf-16-le"))
        expect(at >= 0, "no Translation")
        if at >= 0:
            value_at = (at + len("Translation") * 2 + 2 + 3) & ~3
            expect(struct.unpack_from("<HH", block, value_at) == (JAPANESE, 1200),
                   f"Translation {struct.unpack_from('<HH', block, value_at)}")
    manifests = [data for kind, _, _, data in resources if kind == RT_MANIFEST]
    expect(len(manifests) == 1, f"{len(manifests)} manifests")
    if manifests:
        identity = ElementTree.fromstring(manifests[0]).find(ASSEMBLY_V1 + "assemblyIdentity")
        expect(identity is not None, "no assemblyIdentity in the manifest")
        if identity is not None:
            for key, wanted in (("name", assembly), ("version", version + ".0")):
                got = identity.get(key)
                expect(got == wanted, f"the manifest's assembly {key} is {got!r}, not {wanted!r}")
    return faults


def main():
    if len(sys.argv) != 6:
        sys.exit(__doc__)
    faults = check(*sys.argv[1:])
    for fault in faults:
        print(f"{sys.argv[1]}: {fault}")
    sys.exit(1 if faults else 0)


if __name__ == "__main__":
    main()

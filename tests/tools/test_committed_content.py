"""The committed generator output is what the generators write today."""

import filecmp
import os
import sys
import tempfile
import unittest

ROOT = os.path.join(os.path.dirname(__file__), "..", "..")
sys.path.insert(0, os.path.join(ROOT, "tools"))
import make_audio  # noqa: E402
import make_dds_fixtures  # noqa: E402
import make_pages  # noqa: E402
import make_teapot  # noqa: E402
import make_textures  # noqa: E402


class CommittedContent(unittest.TestCase):
    def assertSameFiles(self, generated, committed):
        names = sorted(os.listdir(generated))
        _, mismatch, errors = filecmp.cmpfiles(generated, committed, names, shallow=False)
        self.assertEqual((mismatch, errors), ([], []))

    def assertSameFolder(self, generated, committed):
        self.assertEqual(sorted(os.listdir(generated)), sorted(os.listdir(committed)))
        self.assertSameFiles(generated, committed)

    def test_dds_fixtures(self):
        with tempfile.TemporaryDirectory() as out:
            make_dds_fixtures.write_all(out)
            self.assertSameFolder(out, os.path.join(ROOT, "tests", "fixtures", "dds"))

    def test_textures(self):
        with tempfile.TemporaryDirectory() as out:
            make_textures.write_all(out)
            self.assertSameFolder(out, os.path.join(ROOT, "assets", "textures"))

    def test_sounds(self):
        with tempfile.TemporaryDirectory() as out:
            make_audio.write_all(out)
            self.assertSameFolder(out, os.path.join(ROOT, "assets", "audio"))

    def test_pages(self):
        with tempfile.TemporaryDirectory() as out:
            make_pages.write_all(out)
            self.assertSameFolder(out, os.path.join(ROOT, "assets", "pages"))

    def test_teapot_table(self):
        with tempfile.TemporaryDirectory() as out:
            make_teapot.write_all(out)
            self.assertEqual(sorted(os.listdir(out)), ["TeapotMesh.cpp", "TeapotMesh.h"])
            self.assertSameFiles(out, os.path.join(ROOT, "Vulkan", "Library", "src"))


if __name__ == "__main__":
    unittest.main()

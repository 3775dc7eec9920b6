import contextlib
import io
import os
import sys
import tempfile
import unittest

sys.path.insert(0, os.path.join(os.path.dirname(__file__), "..", "..", "tools"))
import make_meshes  # noqa: E402


class CommittedMeshes(unittest.TestCase):
    def test_committed_meshes_are_what_the_generator_writes(self):
        with tempfile.TemporaryDirectory() as folder, contextlib.redirect_stdout(io.StringIO()):
            make_meshes.write_all(folder)
            for name in make_meshes.MESHES:
                with open(os.path.join(folder, name + ".obj"), encoding="ascii") as fresh, \
                        open(os.path.join(make_meshes.OUTPUT_DIR, name + ".obj"), encoding="ascii") as committed:
                    self.assertEqual(fresh.read(), committed.read(), name)

    def test_a_triangle_against_its_normals_is_refused(self):
        mesh = make_meshes.Mesh()
        up = (0.0, 1.0, 0.0)
        mesh.triangle([((0, 0, 0), (0, 0), up), ((0, 0, 1), (0, 1), up), ((1, 0, 0), (1, 0), up)])
        make_meshes.check_winding("facing up", mesh)
        flipped = make_meshes.Mesh()
        flipped.triangle(list(reversed(mesh.triangles[0])))
        with self.assertRaises(SystemExit):
            make_meshes.check_winding("facing down", flipped)


if __name__ == "__main__":
    unittest.main()

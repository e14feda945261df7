"""The web views' rendering path on a display without a GPU.

Under Xvfb the display's OpenGL is Mesa's llvmpipe, a software rasteriser, so the
program must have turned WebKit's hardware acceleration off for its web views. Nothing
on screen tells the paths apart, so rendering_path_host (the program's own start-up
and backend; see its header) reads the settings window's web view settings."""

from __future__ import annotations

import json

from e2e_case import E2ETestCase, main
from session import poll


class RenderingPath(E2ETestCase):
    def test_software_path_on_a_display_without_a_gpu(self):
        session = self.start()

        def reported():
            for line in (session.logs / "program.log").read_text(errors="replace").splitlines():
                key, _, payload = line.partition(" ")
                if key == "rendering":
                    return json.loads(payload)
            return None

        found = poll("the rendering path", reported, timeout=60, describe=session.log_tail)
        # Xvfb has no GPU: its OpenGL, where Mesa gives it one, is a software rasteriser.
        renderer = found["renderer"]
        if renderer is not None:
            self.assertRegex(renderer.lower(), "llvmpipe|softpipe|swrast", found)
        self.assertEqual(found["policy"], "never", found)


if __name__ == "__main__":
    main()

"""What the tests that build copies of the tree and of the examples share: the environment their
commands run in, which has each copy's CMake compile through ccache, Debian's compiler cache,
with a cache kept in the build folder the test is given. The copies' compilations are nearly the
same from one run to the next, and ccache hashes what makes an object (the compiler, its
options, the preprocessed source), so a changed source or option is compiled again, and a
compilation that fails is never kept. CMake takes its compiler launcher from the environment's
CMAKE_CXX_COMPILER_LAUNCHER where a build folder is made, so the commands the tests run stay
the ones a reader types. Where ccache is not installed, the copies compile uncached."""

import os
import shutil
from pathlib import Path


def cachedEnvironment(build, work):
    """The environment for the commands that configure and build copies made under the folder
    `work`, with the cache in BUILD/copies-cache; and the line that says how they compile."""
    environment = {name: value for name, value in os.environ.items()
                   if not name.startswith("CCACHE_") and name != "CMAKE_CXX_COMPILER_LAUNCHER"}
    ccache = shutil.which("ccache")
    if not ccache:
        return environment, "ccache is not installed: the copies compile uncached"
    cache = Path(build) / "copies-cache"
    environment.update({
        "CMAKE_CXX_COMPILER_LAUNCHER": ccache,
        "CCACHE_DIR": str(cache),
        # Its own configuration file, so that no setting of this machine's (a sloppiness that
        # would take a changed header for the same) weakens what is hashed.
        "CCACHE_CONFIGPATH": str(cache / "ccache.conf"),
        # Each run's copies sit in a new temporary folder: paths under it are hashed as
        # relative to it, and the working directory, which -g writes into the objects, is not
        # hashed (an object may name the folder of the run that compiled it, which no test
        # reads).
        "CCACHE_BASEDIR": str(Path(work).resolve()),
        "CCACHE_NOHASHDIR": "1",
        # A tree's build and an example's, and their edits, several times over.
        "CCACHE_MAXSIZE": "200M",
    })
    return environment, "the copies compile through ccache, its cache in %s" % cache

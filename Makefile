# Short commands over the CMake presets. `make test` is what CI runs.
SHELL := /bin/bash
.DEFAULT_GOAL := dist

.PHONY: release packages test-release deps native dist sanitize web aarch64 test test-native test-win32 test-sanitize test-web test-aarch64 fuzz bench bench-web bench-peers bench-live bench-live-soak demo clean

deps:
	@tools/install-deps.sh

native: deps
	@cmake --preset native >/dev/null
	cmake --build --preset native

# dist/vortafen.dll and dist/setup.exe (PE32, i686).
dist: deps
	@cmake --preset win32 >/dev/null
	cmake --build --preset win32

sanitize: deps
	@cmake --preset sanitize >/dev/null
	cmake --build --preset sanitize

# out/web/: the page, its script and the .wasm (emscripten); serve the folder
# with any static server, e.g. python3 -m http.server -d out/web.
web: deps
	@cmake --preset web >/dev/null
	cmake --build --preset web

# The plug-in, the analysis and their tests for 64-bit ARM (Debian's cross
# compiler), run under qemu-aarch64; their frames and signals are compared
# with the native build's, so `native` comes first.
aarch64: deps
	@cmake --preset aarch64 >/dev/null
	cmake --build --preset aarch64

test-aarch64: native aarch64
	ctest --preset aarch64

test-native: native
	ctest --preset native -LE release

# The release files as users get them (tests/release): the zip's binaries are
# the ones test-win32 ran, a second build elsewhere gives the same bytes, and
# each Debian release's packages install, work and go away in a fresh minimal
# system of that release (release/chroot.sh; root).
test-release: release
	ctest --preset native -L release

# Every Windows test, under Wine here or, where this kernel runs no 32-bit
# programs, inside an emulated x86-64 machine (tools/windows-vm); the first
# line says which. Then the check that a failing Windows test fails the run.
test-win32: dist
	@tests/support/run-windows-tests.sh -LE runner-check
	@tests/support/failure-reaches-host.sh

test-sanitize: sanitize
	ctest --preset sanitize

# Every fuzz target (the render target and those in tests/fuzz), one after
# another, each for FUZZ_SECONDS (default 300) or FUZZ_RUNS executions; the
# corpora grow in build/sanitize. `make test` runs each for a few seconds.
FUZZ_SECONDS ?= 300
fuzz: sanitize
	FUZZ_SECONDS=$(FUZZ_SECONDS) tests/fuzz/run-all.sh

# The page in headless Chromium; its frames are compared with the native preview's.
test-web: web native
	ctest --preset web

test: deps
	$(MAKE) --no-print-directory test-native
	$(MAKE) --no-print-directory test-win32
	$(MAKE) --no-print-directory test-release
	$(MAKE) --no-print-directory test-sanitize
	$(MAKE) --no-print-directory test-web
	$(MAKE) --no-print-directory test-aarch64

# Native Google Benchmark programs, then the same jobs in the 32-bit build
# under Wine (inside the emulated machine where Wine cannot run here).
bench: native dist
	cmake --build --preset native --target benchmarks
	@for b in build/native/bench/bench-*; do [ -x "$$b" ] && "$$b"; done; true
	cmake --build --preset win32 --target benchmarks
	@bench/run-wine-bench.sh

# CPU time per frame of the element against GStreamer's own visualizers and
# of the preview against ffmpeg's, one table of ratios (bench/peers.sh;
# docs/benchmarks.md has the latest).
bench-peers: native
	@bench/peers.sh build/native 3

# vortafen-live's real-time figures, each against a baseline of the same
# run: how soon a change of the default output is followed, the frames
# dropped across a switch, the time from sound to picture after seeks and
# over a whole file, the frames after a storm of keys (bench/live-realtime.sh
# BUILD_DIR ROUNDS; docs/benchmarks.md has the latest). Some 10 minutes.
bench-live: native
	@bench/live-realtime.sh build/native 3

# vortafen-live left on for an hour at 60 fps, listening to a tone sweep on
# a private desktop: its memory at the start and the end (flat within 2 MB),
# frames made against those expected, the worst time from sound to picture
# (bench/live-soak.sh BUILD_DIR MINUTES; docs/benchmarks.md has the latest).
bench-live-soak: native
	@bench/live-soak.sh build/native 60

# RenderFrame and a whole frame natively and in the page (WebAssembly in
# headless Chromium) on the same frames, and the script time per shown frame.
bench-web: native web
	cmake --build --preset native --target web-bench-native
	node tests/web/bench.mjs build/native/web/web-bench-native

# out/demo.mp4 (video with the audio) and out/demo.png (a contact sheet): the
# effect for the built-in soundtrack, rendered with the native library. It
# installs and builds only what the preview needs; on a machine without the
# rest, the configure step says in one line each what it leaves out.
demo:
	@tools/install-deps.sh demo
	@cmake --preset native >/dev/null
	cmake --build --preset native --target vortafen-preview
	@mkdir -p out
	build/native/preview/vortafen-preview --out out/demo.mp4 --sheet out/demo.png

# dist/release/: the Windows zip, the Debian packages, the page's tarball and
# SHA256SUMS, the same bytes from every clean build of a commit.
release: deps
	@release/make-release.sh

# The Debian packages for Debian 12 and 13, amd64 and arm64 (a cross build),
# into dist/release/debian{12,13}-{amd64,arm64}/ with SHA256SUMS, then tested
# (tests/release/packages.sh): the amd64 ones installed on minimal systems,
# the arm64 ones resolved in the arm64 archive and run under qemu-aarch64,
# one of them rebuilt for the same bytes. Not part of `make test` (the time).
packages: deps
	@release/make-release.sh deb deb-arm64
	@tests/release/packages.sh dist/release "$$(sed -n 's/^project(vortafen VERSION \([0-9.]*\).*/\1/p' CMakeLists.txt)"

clean:
	rm -rf build dist out

// Files and folders under the app's persistent data folder, and pictures in memory with their
// JPEG form.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace tw {

// A decoded picture: rows top to bottom, 4 bytes per pixel (R, G, B, A), no padding.
struct Picture {
  int width = 0;   // pixels
  int height = 0;  // pixels
  std::vector<std::uint8_t> rgba;

  bool empty() const { return width <= 0 || height <= 0; }
};

// Paths are plain texts, absolute or relative to the working folder; the game builds them
// from persistentDataPath(). Everything here runs on the calling thread and returns when done.
// Operations that can fail return false and, when `error` is given, set it to a text naming
// the path and the reason; the game logs it and goes on.
class Files {
 public:
  // The persistent data folder, without a trailing slash. It exists once the program has
  // started (the engine creates it).
  static std::string persistentDataPath();
  // Set by the engine at start-up, and by tests.
  static void SetPersistentDataPath(std::string path);

  static bool FileExists(std::string_view path);    // a regular file
  static bool FolderExists(std::string_view path);  // a folder
  static bool ReadAllBytes(std::string_view path, std::string& out, std::string* error = nullptr);
  static bool ReadAllText(std::string_view path, std::string& out, std::string* error = nullptr) {
    return ReadAllBytes(path, out, error);
  }
  // Replaces the file atomically: a reader (or the next run after a crash) sees the old
  // content or the new, never a part. The folder must exist.
  static bool WriteAllBytes(std::string_view path, std::string_view bytes, std::string* error = nullptr);
  // Removes a file; a missing file counts as removed.
  static bool DeleteFile(std::string_view path, std::string* error = nullptr);
  // Creates the folder and any missing parents; an existing folder is fine.
  static bool CreateFolder(std::string_view path, std::string* error = nullptr);
  // Full paths (folder + "/" + name, the folder as given without a trailing slash) of the
  // regular files directly in `folder` whose name matches `pattern` ("*.jpg"; * and ?
  // wildcards), sorted by name. A missing folder lists nothing.
  static std::vector<std::string> ListFiles(std::string_view folder, std::string_view pattern = "*");

  // True when `name`, which came from outside (a catalogue, a server), may be used as one
  // file name component: not empty, at most 200 bytes, no '/', '\\', control character or
  // NUL, not "." or "..", not starting with '.'.
  static bool IsSafeFileName(std::string_view name);
};

// Picture encodings. Decoding understands JPEG, PNG and the other formats the engine's image
// loader reads; encoding writes JPEG.
class PictureCodec {
 public:
  // `quality` from 1 (smallest) to 100 (best); the icon cache uses 75.
  static bool EncodeJpeg(const Picture& picture, int quality, std::string& out, std::string* error = nullptr);
  static bool DecodeJpeg(std::string_view bytes, Picture& out, std::string* error = nullptr);
  // Any supported format, told by its content.
  static bool Decode(std::string_view bytes, Picture& out, std::string* error = nullptr);
};

}  // namespace tw

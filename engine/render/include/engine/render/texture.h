#pragma once
// Pictures for materials, without GL: PNG resources, the textures we generate in code and the
// checker a texture that cannot be read is drawn as.
#include <engine/render.h>

#include <optional>
#include <string>
#include <string_view>

namespace engine::render {

/// Paths under this prefix are made in code: "Generated/Concrete", ".../Tiles", ".../Metal",
/// ".../Checker".
inline constexpr std::string_view kGeneratedTexturePrefix = "Generated/";

/// The placeholder: a magenta and grey checker of `size` pixels with cells of `cell`, loud
/// enough that a missing texture is seen at once.
RgbaImage MakeCheckerImage(int size = 64, int cell = 8);
/// A texture made in code by its name ("Concrete", "Tiles", "Metal", "Checker"); it tiles
/// seamlessly and is the same on every run. Nothing for an unknown name.
std::optional<RgbaImage> MakeGeneratedTexture(std::string_view name, int size = 128);

struct TextureLoad {
  RgbaImage image;           // rows from the top
  bool placeholder = false;  // the file was missing or unreadable: `image` is the checker
};
/// The picture at `path`: a PNG resource path (without ".png") or a generated texture. On
/// failure the checker, with one warning naming the path and why; callers cache by path, so a
/// bad path warns once per run.
TextureLoad LoadTextureImage(std::string_view path);

}  // namespace engine::render

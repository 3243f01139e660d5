#pragma once

// The two families every theme colour has a value for.
enum class ColorScheme { light, dark };

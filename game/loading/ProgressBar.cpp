#include "game/loading/ProgressBar.h"

#include <string>

#include "engine/ui/Image.h"
#include "engine/ui/Text.h"

namespace progressbar {

void advance(cb::Image& bar, cb::Text& text, float deltaTime) {
    bar.fillAmount = bar.fillAmount + 0.5f * deltaTime;
    // In single precision, as the bar is drawn: 0.999 reads 99%, never 100%.
    int percent = static_cast<int>(bar.fillAmount * 100.0f);
    text.text = std::to_string(percent) + "%";
}

}  // namespace progressbar

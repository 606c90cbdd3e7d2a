// Where things stand on the progress screen: columns and rows from 1 at the
// top left of the 80x25 console.
#pragma once

namespace screen {

constexpr int kFrameLeft = 14, kFrameRight = 65;  // the frame's sides
constexpr int kInnerLeft = 15, kInnerRight = 64;  // inside the frame
constexpr int kFrameTop = 8, kFrameBottom = 18;
constexpr int kBarRow = 9;
constexpr int kElapsedRow = 11;
constexpr int kEstimateRow = 13;
constexpr int kCountRow = 15;
constexpr int kParkRow = 21;  // the cursor after the frame and after each bar, column 1
constexpr int kEndX = 20, kEndY = 20;  // the cursor when a run is done

}  // namespace screen

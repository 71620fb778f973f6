// The point data file: one point a line (longitude, latitude, point identifier, height).
#pragma once

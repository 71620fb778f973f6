// The result grid: a grid run's results scaled into a Geosoft DOS grid of 2-byte elements.
#pragma once

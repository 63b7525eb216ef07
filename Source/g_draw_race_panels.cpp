// The race display panels drawn once a frame on the main view.

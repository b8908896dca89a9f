function colours = colours()
%COLOURS  One colour a row for the columns and channels of korvane_plot.
colours = [0 0.45 0.74; 0.85 0.33 0.1; 0.47 0.67 0.19; 0.49 0.18 0.56];

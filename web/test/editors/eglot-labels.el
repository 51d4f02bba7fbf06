;;; eglot-labels.el --- Emacs's eglot against vosk-korvo lsp on a labelled listing  -*- lexical-binding: t -*-
;; The label error where it stands; go to definition from a use of @top to its definition; the
;; references of @top; renaming it everywhere.  Each finding is a line on standard output.
;; Run: VOSK_KORVO=... VOSK_LISTING=... emacs --batch -Q -l eglot-labels.el
(load (expand-file-name "common.el" (file-name-directory load-file-name)) nil t)

(define-derived-mode korvo-basic-labelled-mode prog-mode "Korvo labelled"
  "Korvo BASIC listings without line numbers, one character a byte.")

(condition-case failure
    (progn
      (vosk-start #'korvo-basic-labelled-mode)
      (dolist (d (flymake-diagnostics))
        (let ((begin (flymake-diagnostic-beg d)))
          (vosk-say "diagnostic %d:%d" (line-number-at-pos begin)
                    (save-excursion (goto-char begin) (1+ (current-column))))))
      ;; From the @top of `goto @top' (row 3) to where it is defined.
      (goto-char (point-min))
      (forward-line 2)
      (forward-char 6)
      (vosk-say-definition-and-references)
      (eglot-rename "start")
      (vosk-say "renamed %s"
                (mapconcat #'identity
                           (split-string (buffer-substring-no-properties
                                          (point-min) (save-excursion (goto-char (point-min)) (forward-line 3) (point)))
                                         "\n" t)
                           " / "))
      (eglot-shutdown (eglot-current-server)))
  (error (vosk-say "failed %s" (error-message-string failure))))
